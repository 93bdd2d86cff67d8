#pragma once
// The process-wide logging facility: one logger per target, all writing to standard error.
// PAVLUNE_LOG sets the filter: a level ("error", "warn", "info", "debug", "trace", "off"), optionally
// followed by comma-separated "target=level" entries, e.g. "warn,orvenko_core::awake=info".
// PAVLUNE_LOG_STYLE sets colouring: "always", "never" or "auto" (the default: colour on a terminal).
// Records are formatted only when their level passes the filter.

#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace orvenko::log {

// The target of the core and the shell, as the filter names it; the core's services log under
// targets of their own below it, e.g. "orvenko_core::toast".
inline constexpr std::string_view kCoreTarget = "orvenko_core";

// Installs the facility from the environment. A second call keeps the installed one.
void install();

// The logger of one target, e.g. "orvenko_core::toast". Any thread.
spdlog::logger& target(std::string_view name);

// True the first time a key is given in this process, false ever after: for failures that could
// repeat at every call and must fill neither the log nor the disk. Any thread.
bool first_time(std::string_view key);

}  // namespace orvenko::log
