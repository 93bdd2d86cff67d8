/*
 * Reads the default GDK display's monitors into `Monitor` values, each carrying the monitor's full
 * geometry and its work area copied field by field from GDK's rectangles.
 */
#include "shell/gtk/monitors.h"

#include <gdk/gdk.h>

#include "shell/gtk/pointer.h"

namespace shell::gtk {

namespace {

ScreenRect screen_rect(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

Monitor described(GdkMonitor* monitor) {
    GdkRectangle geometry, work_area;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    return {screen_rect(geometry), screen_rect(work_area)};
}

}  // namespace

std::vector<Monitor> current_monitors() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return monitors;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        // The primary monitor is moved to the front while the others keep GDK's order: with
        // monitors 0, 1, 2 and 1 primary, the result is 1, 0, 2.
        if (monitor == primary)
            monitors.insert(monitors.begin(), described(monitor));
        else
            monitors.push_back(described(monitor));
    }
    return monitors;
}

std::optional<Monitor> monitor_at_pointer() {
    auto at = pointer_position();
    if (!at) return std::nullopt;
    // A pointer position outside every monitor gives no monitor.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), at->x, at->y);
    if (!monitor) return std::nullopt;
    return described(monitor);
}

}  // namespace shell::gtk
