#pragma once
// The process-wide logging facility: one logger per target, all writing to standard error.
// PAVLUNE_LOG sets the filter: a level ("error", "warn", "info", "debug", "trace", "off"), optionally
// followed by comma-separated "target=level" entries, e.g. "warn,orvenko_core::awake=info".
// PAVLUNE_LOG_STYLE sets colouring: "always", "never" or "auto" (the default: colour on a terminal).
// Records are formatted only when their level passes the filter.

#include <array>
#include <initializer_list>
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

// An error record of one target, laid out as the facility lays out its records and prepared so that
// writing it takes no lock and allocates nothing: for the end of the process, on a thread that may
// hold any lock (the facility's own or a sink's among them) with no memory left.
class PreparedErrorRecord {
public:
    // Plain: the record is written, without colour, with the time in UTC.
    explicit constexpr PreparedErrorRecord(std::string_view target) noexcept {
        m_target_size = target.copy(m_target.data(), m_target.size());
    }
    // As the installed facility would write it now: whether the target's filter lets errors
    // through, whether records are coloured, and the local time's offset from UTC. The offset stays
    // the one of this call: a record written after a change of summer time is an hour off the
    // facility's own records. Any thread.
    static PreparedErrorRecord of(std::string_view target);

    // Writes "{time} error {target}: {the parts joined}" to standard error as one line, with one
    // write(2); control characters in the parts are escaped, and a text too long for a line is cut.
    // Any thread.
    void write(std::initializer_list<std::string_view> parts) const noexcept;

private:
    bool m_shown = true;
    std::string_view m_level_start, m_level_end;
    long m_utc_offset_seconds = 0;
    std::array<char, 64> m_target{};
    std::size_t m_target_size = 0;
};

}  // namespace orvenko::log
