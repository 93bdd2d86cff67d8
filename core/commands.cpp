#include "core/commands.h"

#include "core/awake.h"
#include "core/log.h"
#include "core/startup.h"

namespace orvenko::commands {

nlohmann::ordered_json product_info(const Core& core) { return to_json(core.product); }

void js_log(const std::string& level, const std::string& msg) {
    auto severity = level == "warn" ? spdlog::level::warn : level == "error" ? spdlog::level::err : spdlog::level::info;
    auto& log = log::target("orvenko_core::commands");
    // Page text is escaped so that a page cannot write lines that look like the program's own.
    if (log.should_log(severity)) log.log(severity, "[js] {}", log::escape_control(msg));
}

void window_show(shell::App& app, const std::string& label) {
    if (label == "main") show_main(app);
    else show_window(app, label);
}

void window_hide(shell::App& app, const std::string& label) {
    if (auto window = app.window(label)) (void)window->hide();
}

void keep_awake(bool on) { set_keep_awake(on); }

}  // namespace orvenko::commands
