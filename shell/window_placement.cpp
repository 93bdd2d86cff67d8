#include "shell/window_placement.h"

#include <algorithm>

namespace shell {

namespace {

// All of the window's width and its top edge lie on the monitor: it can be seen, and the top edge,
// where a window is taken to be dragged, can be reached. In a wider type: a saved place near the
// edge of int plus a size lies past it.
bool fits_on(const ScreenRect& monitor, long long x, long long y, long long width) {
    return x >= monitor.x && x + width <= static_cast<long long>(monitor.x) + monitor.width && y >= monitor.y &&
           y < static_cast<long long>(monitor.y) + monitor.height;
}

// The saved size where it fits the work area, never below the window's own minimum.
int fit(int saved, std::optional<int> minimum, int available) {
    return std::max(std::max(minimum.value_or(1), 1), std::min(saved, available));
}

}  // namespace

Placement place_window(const config::WindowSpec& spec, const std::optional<SavedWindowState>& saved,
                       std::span<const Monitor> monitors) {
    Placement placement;
    placement.width = spec.width;
    placement.height = spec.height;
    if (!saved || monitors.empty()) return placement;
    const bool sized = spec.resizable && saved->width && saved->height;
    auto fit_to = [&](const Monitor& monitor) {
        if (!sized) return;
        placement.width = fit(*saved->width, spec.min_width, monitor.work_area.width);
        placement.height = fit(*saved->height, spec.min_height, monitor.work_area.height);
    };

    // The first monitor, the primary one first, that the window fits at its saved place.
    if (saved->x && saved->y)
        for (const auto& monitor : monitors) {
            fit_to(monitor);
            if (fits_on(monitor.geometry, *saved->x, *saved->y, placement.width)) {
                placement.x = saved->x;
                placement.y = saved->y;
                return placement;
            }
        }
    fit_to(monitors.front());
    return placement;
}

ScreenPoint place_anew(const config::WindowSpec& spec, int width, int height, const Monitor& monitor) {
    const ScreenRect& area = monitor.work_area;
    if (!spec.center) return {area.x, area.y};
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
}

}  // namespace shell
