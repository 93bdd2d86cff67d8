#pragma once
// The set-up step that runs once the shell is ready: it creates the Core and the tray and wires the
// focus rule, the global shortcuts and the start of the program. Also the small rules it installs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_spec.h"
#include "core/core.h"
#include "shell/shell.h"

namespace orvenko {

// The set-up step, with the parts of the AppSpec it owns. The job list and the on-ready hook are
// each taken out exactly once.
class CoreSetup {
public:
    CoreSetup(const AppSpec& spec, std::string package_version, std::vector<JobSpec> jobs,
              std::optional<AppHandler> on_ready);
    Result<void> operator()(const std::shared_ptr<shell::App>& app);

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
// The per-shortcut adapter: runs the ShortcutSpec's handler with the held application on each press.
std::function<void()> shortcut_handler(std::shared_ptr<shell::App> app, std::shared_ptr<const AppHandler> handler);

}  // namespace orvenko
