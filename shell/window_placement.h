#pragma once
// Where and how large a window opens, from its definition, its saved state and the monitors that
// exist now: at start, and again at each show after a hide, since a monitor may have gone in
// between. A saved state may come from another screen layout: a place where the window would not
// fit one monitor is dropped, and a saved size never exceeds the work area of the monitor the window
// opens on.

#include <optional>
#include <span>

#include "config/app_context.h"
#include "shell/window_state.h"

namespace shell {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ScreenPoint {
    int x = 0, y = 0;
};

struct Monitor {
    ScreenRect geometry;
    // The part that panels and docks leave free.
    ScreenRect work_area;
};

struct Placement {
    int width = 0, height = 0;
    // None: the window is centred or left to the window manager, as its definition says.
    std::optional<int> x, y;
};

// `monitors` lists the primary monitor first. The saved place is used where the window, at the size
// it gets, has all of its width and its top edge on one monitor; else the window is placed as one
// without a saved place. A window that cannot be resized always opens at its configured size;
// without any monitor known the saved state is not used.
Placement place_window(const config::WindowSpec& spec, const std::optional<SavedWindowState>& saved,
                       std::span<const Monitor> monitors);

// Where a window of this size goes on `monitor` when it has no place of its own, as the toolkit
// places a new one: centred on the work area when its definition says so, else at the work area's
// top left corner.
ScreenPoint place_anew(const config::WindowSpec& spec, int width, int height, const Monitor& monitor);

}  // namespace shell
