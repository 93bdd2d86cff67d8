#pragma once
// The pointer of the default display's seat. UI thread.

#include <optional>

#include "shell/window_placement.h"

namespace shell::gtk {

// Where the pointer is on the default display; none when no pointer is known.
std::optional<ScreenPoint> pointer_position();

}  // namespace shell::gtk
