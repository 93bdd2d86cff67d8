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

// The wanted size where it fits the work area, never below the window's own minimum.
int fit(int wanted, std::optional<int> minimum, int available) {
    return std::max(std::max(minimum.value_or(1), 1), std::min(wanted, available));
}

// Where a window starts along one axis of the work area: centred, where its definition says so,
// except where the window is not smaller than the work area, and then at the work area's start,
// where its title bar and its left border can be reached.
int along(bool centred, int start, int length, int size) {
    return centred ? start + std::max(0, (length - size) / 2) : start;
}

}  // namespace

Placement place_window(const config::WindowSpec& spec, const std::optional<SavedWindowState>& saved,
                       std::span<const Monitor> monitors, const std::optional<Monitor>& new_window_monitor) {
    Placement placement;
    placement.width = spec.width;
    placement.height = spec.height;
    if (monitors.empty()) return placement;
    const bool sized = saved && saved->width && saved->height;
    auto fit_to = [&](const Monitor& monitor) {
        if (!spec.resizable) return;
        placement.width = fit(sized ? *saved->width : spec.width, spec.min_width, monitor.work_area.width);
        placement.height = fit(sized ? *saved->height : spec.height, spec.min_height, monitor.work_area.height);
    };

    // The first monitor, the primary one first, that the window fits at its saved place.
    if (saved && saved->x && saved->y)
        for (const auto& monitor : monitors) {
            fit_to(monitor);
            if (fits_on(monitor.geometry, *saved->x, *saved->y, placement.width)) {
                placement.x = saved->x;
                placement.y = saved->y;
                return placement;
            }
        }

    const Monitor& target = new_window_monitor ? *new_window_monitor : monitors.front();
    fit_to(target);
    const ScreenRect& area = target.work_area;
    placement.x = along(spec.center, area.x, area.width, placement.width);
    placement.y = along(spec.center, area.y, area.height, placement.height);
    placement.anchor = Anchor::Frame;
    return placement;
}

}  // namespace shell
