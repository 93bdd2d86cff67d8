#pragma once
// The Exec line of a desktop entry for a command, before the key file's own escaping of the value.

#include <string>
#include <vector>

#include "base/error.h"

namespace platform::linux_desktop {

// The program in double quotes, then each argument (quoted unless it is a plain word), with the
// characters that keep a meaning inside quotes ('"', '`', '$', '\') escaped by a backslash and '%'
// doubled, so that a reader gets back exactly these arguments. Arguments must be UTF-8 text
// without control characters.
orvenko::Result<std::string> exec_line(const std::vector<std::string>& command);

}  // namespace platform::linux_desktop
