/*
 * Builds the logging facility lazily under one mutex: the environment is read on first need, one
 * standard-error sink serves every logger, and loggers are cached by target name.
 * PreparedErrorRecord::of copies everything a later write needs while it holds the lock, so write
 * then formats into a FixedLine and issues a single write(2) without the facility, spdlog or the
 * heap.
 */
#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include <spdlog/sinks/ansicolor_sink.h>

#include "base/fixed_line.h"

namespace orvenko::log {

namespace {

struct Filter {
    spdlog::level::level_enum fallback = spdlog::level::info;
    std::map<std::string, spdlog::level::level_enum, std::less<>> by_target;

    spdlog::level::level_enum level_of(std::string_view name) const {
        auto it = by_target.find(name);
        return it == by_target.end() ? fallback : it->second;
    }
};

// "warning" is taken as "warn"; any other unknown word yields `otherwise`.
spdlog::level::level_enum parse_level(std::string_view text, spdlog::level::level_enum otherwise) {
    if (text == "warning") return spdlog::level::warn;
    auto level = spdlog::level::from_str(std::string(text));
    // from_str answers "off" for any word it does not know; only "off" itself should switch off.
    return level == spdlog::level::off && text != "off" ? otherwise : level;
}

// Entries are split on commas and empty ones are skipped. An entry with "=" sets one target, and
// any other sets the fallback. A bad level takes the fallback parsed so far, so "debug,x=bogus"
// gives x debug while "x=bogus,debug" gives x info. For a target named twice the first entry
// stays.
Filter parse_filter(const char* text) {
    Filter filter;
    if (text == nullptr) return filter;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (auto eq = entry.find('='); eq != std::string_view::npos)
            filter.by_target.emplace(std::string(entry.substr(0, eq)),
                                     parse_level(entry.substr(eq + 1), filter.fallback));
        else if (!entry.empty())
            filter.fallback = parse_level(entry, filter.fallback);
    }
    return filter;
}

spdlog::color_mode parse_style(const char* text) {
    std::string_view style = text ? text : "auto";
    if (style == "always") return spdlog::color_mode::always;
    if (style == "never") return spdlog::color_mode::never;
    return spdlog::color_mode::automatic;
}

// Every member is touched only under `mutex`, and `installed` lets install_locked run its body
// once, so the environment is read a single time.
struct Facility {
    std::mutex mutex;
    bool installed = false;
    Filter filter;
    std::shared_ptr<spdlog::sinks::ansicolor_stderr_sink_mt> sink;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

    void install_locked() {
        if (installed) return;
        installed = true;
        filter = parse_filter(std::getenv("PAVLUNE_LOG"));
        sink = std::make_shared<spdlog::sinks::ansicolor_stderr_sink_mt>(parse_style(std::getenv("PAVLUNE_LOG_STYLE")));
        // PreparedErrorRecord::write lays its record out the same way.
        sink->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%-5l%$ %n: %v");
    }
};

// A function-local static, built on first use by whichever thread comes first.
Facility& facility() {
    static Facility instance;
    return instance;
}

// Zero when localtime_r fails, so the time is then printed as UTC.
long local_utc_offset_seconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    return localtime_r(&now, &local) ? local.tm_gmtoff : 0;
}

// "%Y-%m-%dT%H:%M:%S.%e" of the local time, with the offset from UTC given.
void append_time(FixedLine& line, long utc_offset_seconds) noexcept {
    using namespace std::chrono;
    // Read straight from the clock without any lock and shifted by the given offset, so the
    // calendar is worked out with no time-zone lookup.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto local = sys_seconds(seconds(now.tv_sec + utc_offset_seconds));
    const auto day = floor<days>(local);
    const year_month_day date(day);
    const hh_mm_ss time(local - day);
    line.append_number(static_cast<int>(date.year()), 4);
    line.append("-");
    line.append_number(static_cast<unsigned>(date.month()), 2);
    line.append("-");
    line.append_number(static_cast<unsigned>(date.day()), 2);
    line.append("T");
    line.append_number(time.hours().count(), 2);
    line.append(":");
    line.append_number(time.minutes().count(), 2);
    line.append(":");
    line.append_number(time.seconds().count(), 2);
    line.append(".");
    // Milliseconds, e.g. 45,678,901 ns gives 045.
    line.append_number(now.tv_nsec / 1'000'000, 3);
}

}  // namespace

void install() {
    auto& f = facility();
    std::scoped_lock lock(f.mutex);
    f.install_locked();
}

// A logger is created on first request and kept in the map from then on, so the returned reference
// stays valid. It installs the facility itself, so install need not come first, and its level is
// taken from the filter once, at creation.
spdlog::logger& target(std::string_view name) {
    auto& f = facility();
    std::scoped_lock lock(f.mutex);
    if (auto it = f.loggers.find(name); it != f.loggers.end()) return *it->second;
    f.install_locked();
    auto logger = std::make_shared<spdlog::logger>(std::string(name), f.sink);
    logger->set_level(f.filter.level_of(name));
    return *f.loggers.emplace(std::string(name), std::move(logger)).first->second;
}

PreparedErrorRecord PreparedErrorRecord::of(std::string_view target) {
    PreparedErrorRecord record(target);
    auto& f = facility();
    std::scoped_lock lock(f.mutex);
    f.install_locked();
    // Errors pass unless the target's level is above err, e.g. "critical" or "off".
    record.m_shown = f.filter.level_of(target) <= spdlog::level::err;
    // The colour sequences are views into the sink's strings, and the facility holds the sink for
    // the rest of the process.
    if (f.sink->should_color()) {
        record.m_level_start = {f.sink->red_bold.data(), f.sink->red_bold.size()};
        record.m_level_end = {f.sink->reset.data(), f.sink->reset.size()};
    }
    // Resolved now and never again: the C library gives the offset only under the time zone's lock
    // (localtime_r takes it), which the ending thread may hold, and working it out without that
    // lock would mean reading the zone's rules here on our own.
    record.m_utc_offset_seconds = local_utc_offset_seconds();
    return record;
}

void PreparedErrorRecord::write(std::initializer_list<std::string_view> parts) const noexcept {
    if (!m_shown) return;
    // On the stack, so nothing is allocated; the line itself cuts what does not fit.
    FixedLine line;
    append_time(line, m_utc_offset_seconds);
    line.append(" ");
    line.append(m_level_start);
    line.append("error");
    line.append(m_level_end);
    line.append(" ");
    line.append({m_target.data(), m_target_size});
    line.append(": ");
    for (auto part : parts) line.append_escaped(part);
    const auto text = line.finish();
    // Retried only when a signal interrupted the call; a single write keeps the line whole among
    // other writers.
    while (::write(STDERR_FILENO, text.data(), text.size()) < 0 && errno == EINTR) {}
}

// emplace reports whether the key was inserted, so only the first caller with a key gets true, and
// every distinct key stays in the set.
bool first_time(std::string_view key) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> seen;
    std::scoped_lock lock(mutex);
    return seen.emplace(key).second;
}

}  // namespace orvenko::log
