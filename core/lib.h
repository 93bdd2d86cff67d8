#pragma once
// The core's start-up: core_run assembles and builds the shell; core_setup runs once the shell is
// ready and creates the Core.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "core/app_spec.h"
#include "core/core.h"
#include "shell/builder.h"

namespace orvenko {

using ConfigureBuilder = std::function<shell::Builder&(shell::Builder&)>;

// Called once on the process's first thread; never returns.
[[noreturn]] void core_run(AppSpec spec, config::AppContext configuration, ConfigureBuilder configure_builder,
                           int argc, char** argv);

// The set-up step, with the parts of the AppSpec it owns. The job list and the on-ready hook are
// each taken out exactly once.
class CoreSetup {
public:
    CoreSetup(const AppSpec& spec, std::string package_version, std::vector<JobSpec> jobs,
              std::optional<AppHandler> on_ready);
    shell::Result<void> operator()(const std::shared_ptr<shell::App>& app);

private:
    ProductInfo m_product;
    std::vector<std::string> m_schema;
    std::vector<std::string> m_auto_hide;
    std::vector<ShortcutSpec> m_shortcuts;
    std::shared_ptr<const DeepLinkHandler> m_on_deep_link;
    std::string m_package_version;
    Guarded<std::optional<std::vector<JobSpec>>> m_jobs;
    Guarded<std::optional<AppHandler>> m_on_ready;
};

// Closing "main" hides it; other windows close as usual.
void hide_main_on_close(shell::WindowEvent& event);
// A rule for one window: hide it when it loses the keyboard focus.
shell::WindowEventRule hide_on_blur(std::shared_ptr<shell::Window> window);
// The per-shortcut adapter: runs the spec's handler with the held application on each press.
std::function<void()> shortcut_handler(std::shared_ptr<shell::App> app, std::shared_ptr<const AppHandler> handler);

// The single-instance callback: a later launch of the program handed over its arguments.
void on_second_instance(const std::shared_ptr<shell::App>& app, const std::vector<std::string>& args);

}  // namespace orvenko
