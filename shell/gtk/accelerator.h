#pragma once
// Converts an accelerator of the form "CmdOrCtrl+Shift+A" to GTK's "<Control><Shift>A".

#include <optional>
#include <string>
#include <string_view>

namespace shell::gtk {

std::optional<std::string> gtk_accelerator(std::string_view accelerator);

}  // namespace shell::gtk
