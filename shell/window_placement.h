#pragma once
// Where and how large a window opens, from its definition, its saved state and the monitors that
// exist at the moment it shows: at each show, the first one too, since a monitor may have gone
// before it. A saved state may come from another screen layout: a place where the window would not
// fit one monitor is not used, and the size never exceeds the work area of the monitor the window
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

// Which corner of the window a place is of: its content's, for a place the window was at, as the
// window manager said it was; or the frame's that the window manager puts around it, for a window
// placed anew, which has no frame yet: the frame, title bar and borders, is what has to lie on the
// work area.
enum class Anchor { Content, Frame };

struct Placement {
    int width = 0, height = 0;
    // None only when no monitor is known, which leaves the window to the window manager.
    std::optional<int> x, y;
    Anchor anchor = Anchor::Content;
};

// `monitors` lists the primary monitor first. The saved place is used where the window, at the size
// it gets, has all of its width and its top edge on one monitor, at a size that fits that monitor's
// work area. Else the window is placed anew, at a size that fits the work area of
// `new_window_monitor` (the primary monitor when none is given), as the toolkit places a new window:
// centred on the work area where its definition says so, else at its top left corner; and at its
// left or its top edge where the window, at the size it gets, is not smaller than the work area. A
// window that cannot be resized always opens at its configured size; without any monitor known the
// saved state is not used.
Placement place_window(const config::WindowSpec& spec, const std::optional<SavedWindowState>& saved,
                       std::span<const Monitor> monitors,
                       const std::optional<Monitor>& new_window_monitor = std::nullopt);

}  // namespace shell
