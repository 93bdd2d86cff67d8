#include "core/commands.h"

#include <chrono>
#include <limits>

#include "base/escape.h"
#include "base/log.h"
#include "core/awake.h"
#include "core/startup.h"
#include "core/toast.h"
#include "core/tray.h"

namespace orvenko::commands {

nlohmann::ordered_json product_info(const Core& core) { return to_json(core.product); }

nlohmann::ordered_json settings_all(Core& core) { return settings_to_json(core.db->all_settings()); }

Result<void> settings_set(Core& core, const std::string& key, const std::string& value) {
    return core.db->set_setting(key, value);
}

void js_log(const std::string& level, const std::string& msg) {
    auto severity = level == "warn" ? spdlog::level::warn : level == "error" ? spdlog::level::err : spdlog::level::info;
    auto& log = log::target("orvenko_core::commands");
    // Page text is escaped so that a page cannot write lines that look like the program's own.
    if (log.should_log(severity)) log.log(severity, "[js] {}", escape_control(msg));
}

void window_show(shell::App& app, const std::string& label) {
    if (label == "main")
        show_main(app);
    else
        show_window(app, label);
}

void window_hide(shell::App& app, const std::string& label) {
    if (auto window = app.window(label)) window->hide();
}

void keep_awake(bool on) { set_keep_awake(on); }

void test_toast(std::shared_ptr<shell::App> app, const Core& core) { show_test_toast(std::move(app), core); }

namespace {

// Seconds as milliseconds; an age too large to count in milliseconds keeps every copy fresh.
std::chrono::milliseconds max_age_of(std::optional<std::uint64_t> seconds) {
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max() / 1000);
    auto value = seconds.value_or(0);
    if (value > most) return std::chrono::milliseconds::max();
    return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(value));
}

}  // namespace

asio::awaitable<Result<nlohmann::ordered_json>> api_get(std::shared_ptr<shell::App> app, std::shared_ptr<Http> http,
                                                        std::shared_ptr<Db> db, std::string path,
                                                        std::optional<std::uint64_t> max_age_sec) {
    auto read = co_await http->cached_get(std::move(app), std::move(db), std::move(path), max_age_of(max_age_sec));
    if (!read) co_return std::unexpected(std::move(read.error()));
    co_return to_json(std::move(*read));
}

namespace {

// Not coroutines: the work is handed to the blocking pool as it is, with copies of what it reads.
// (g++ 12 destroys a lambda made inside a coroutine's co_await twice.)
asio::awaitable<Result<bool>> autostart_on_pool(shell::App& app, const Core& core, bool enabled) {
    return app.runtime().run_blocking([id = std::string(core.product.id), brand = std::string(core.product.brand),
                                       enabled] { return set_autostart(id, enabled, brand); });
}

}  // namespace

asio::awaitable<Result<bool>> startup_get(std::shared_ptr<shell::App> app, std::shared_ptr<Core> core) {
    return app->runtime().run_blocking([id = std::string(core->product.id)] { return autostart_enabled(id); });
}

asio::awaitable<Result<bool>> startup_set(std::shared_ptr<shell::App> app, std::shared_ptr<Core> core, bool enabled) {
    auto state = co_await autostart_on_pool(*app, *core, enabled);
    // The tray's item shows the state in force, whoever switched it; a failed switch changed
    // nothing, so the item stays as it was.
    if (state) app->ui_thread().run([app, now_on = *state] { show_autostart_state(*app, now_on); });
    co_return state;
}

}  // namespace orvenko::commands
