#include "base/log.h"

#include <unistd.h>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include <spdlog/sinks/ansicolor_sink.h>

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

spdlog::level::level_enum parse_level(std::string_view text, spdlog::level::level_enum otherwise) {
    if (text == "warning") return spdlog::level::warn;
    auto level = spdlog::level::from_str(std::string(text));
    // from_str answers "off" for any word it does not know; only "off" itself should switch off.
    return level == spdlog::level::off && text != "off" ? otherwise : level;
}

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

struct Facility {
    std::mutex mutex;
    bool installed = false;
    Filter filter;
    spdlog::sink_ptr sink;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

    void install_locked() {
        if (installed) return;
        installed = true;
        filter = parse_filter(std::getenv("PAVLUNE_LOG"));
        sink = std::make_shared<spdlog::sinks::ansicolor_stderr_sink_mt>(parse_style(std::getenv("PAVLUNE_LOG_STYLE")));
        sink->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%-5l%$ %n: %v");
    }
};

Facility& facility() {
    static Facility instance;
    return instance;
}

}  // namespace

void install() {
    auto& f = facility();
    std::scoped_lock lock(f.mutex);
    f.install_locked();
}

spdlog::logger& target(std::string_view name) {
    auto& f = facility();
    std::scoped_lock lock(f.mutex);
    if (auto it = f.loggers.find(name); it != f.loggers.end()) return *it->second;
    f.install_locked();
    auto logger = std::make_shared<spdlog::logger>(std::string(name), f.sink);
    logger->set_level(f.filter.level_of(name));
    return *f.loggers.emplace(std::string(name), std::move(logger)).first->second;
}

bool first_time(std::string_view key) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> seen;
    std::scoped_lock lock(mutex);
    return seen.emplace(key).second;
}

}  // namespace orvenko::log
