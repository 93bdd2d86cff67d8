#pragma once
// Where and how large a window opens, from its definition, its saved state and the monitors that
// exist now. A saved state may come from another screen layout: a position that would put the
// window on no monitor is dropped, and a saved size never exceeds the work area of the monitor the
// window opens on.

#include <optional>
#include <span>

#include "config/app_context.h"
#include "shell/window_state.h"

namespace shell {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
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

// `monitors` lists the primary monitor first. A window that cannot be resized always opens at its
// configured size; without any monitor known the saved state is not used.
Placement place_window(const config::WindowSpec& spec, const std::optional<SavedWindowState>& saved,
                       std::span<const Monitor> monitors);

}  // namespace shell
