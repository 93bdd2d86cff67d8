#include "shell/window_placement.h"

#include <algorithm>

namespace shell {

namespace {

// In a wider type: a saved place near the edge of int plus a size lies past it.
long long overlap(const ScreenRect& a, const ScreenRect& b) {
    auto length = [](long long a_start, long long a_length, long long b_start, long long b_length) {
        return std::min(a_start + a_length, b_start + b_length) - std::max(a_start, b_start);
    };
    const long long width = length(a.x, a.width, b.x, b.width);
    const long long height = length(a.y, a.height, b.y, b.height);
    return width > 0 && height > 0 ? width * height : 0;
}

// The saved size where it fits the work area, never below the window's own minimum.
int fit(int saved, std::optional<int> minimum, int available) {
    return std::max(std::max(minimum.value_or(1), 1), std::min(saved, available));
}

struct Fitted {
    int width, height;
};

}  // namespace

Placement place_window(const config::WindowSpec& spec, const std::optional<SavedWindowState>& saved,
                       std::span<const Monitor> monitors) {
    Placement placement;
    placement.width = spec.width;
    placement.height = spec.height;
    if (!saved || monitors.empty()) return placement;
    bool sized = spec.resizable && saved->width && saved->height;
    auto fitted_to = [&](const Monitor& monitor) {
        if (!sized) return Fitted{spec.width, spec.height};
        return Fitted{fit(*saved->width, spec.min_width, monitor.work_area.width),
                      fit(*saved->height, spec.min_height, monitor.work_area.height)};
    };

    // The monitor that would show most of the window at its saved position.
    const Monitor* home = nullptr;
    long long shown = 0;
    if (saved->x && saved->y)
        for (const auto& monitor : monitors) {
            auto size = fitted_to(monitor);
            auto area = overlap({*saved->x, *saved->y, size.width, size.height}, monitor.geometry);
            if (area > shown) home = &monitor, shown = area;
        }
    if (home) {
        placement.x = saved->x;
        placement.y = saved->y;
    }
    auto size = fitted_to(home ? *home : monitors.front());
    placement.width = size.width;
    placement.height = size.height;
    return placement;
}

}  // namespace shell
