#pragma once
// The monitors of the default display as they are at this moment: a monitor may come or go while
// the program runs. UI thread.

#include <optional>
#include <vector>

#include "shell/window_placement.h"

namespace shell::gtk {

// The primary monitor first; none without a display.
std::vector<Monitor> current_monitors();

// The monitor under the pointer, where the toolkit centres a new window; none when no pointer is
// known.
std::optional<Monitor> monitor_at_pointer();

}  // namespace shell::gtk
