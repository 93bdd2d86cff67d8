#pragma once
// The page-to-native bridge: each page message becomes exactly one reply, whatever the message
// holds, and native events reach a page as one script call. UI thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "config/app_context.h"
#include "shell/shell.h"
#include "shell/shell_commands.h"

namespace shell::gtk {

class Bridge {
public:
    Bridge(const config::AppContext& context, std::shared_ptr<UiThread> ui, const ShellCommands& shell_commands)
        : m_context(context), m_ui(std::move(ui)), m_shell_commands(shell_commands) {}

    void set_command_handler(CommandHandler handler) { m_command_handler = std::move(handler); }

    // A message that the top document of window `label`, shown in `view`, sent through its bridge.
    void on_message(const std::shared_ptr<App>& app, const std::string& label, WebKitWebView* view, JSCValue* message,
                    WebKitScriptMessageReply* reply);
    // A message that did not come through the page's bridge: refused.
    void on_stray_message(const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply);

    // Larger messages are refused before they are parsed.
    static constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
    static constexpr std::size_t kMaxMessageDepth = 64;

private:
    // Each window's first refusal is logged; a frame that keeps trying must not flood the log.
    void log_refusal(const std::string& label);

    const config::AppContext& m_context;
    std::shared_ptr<UiThread> m_ui;
    const ShellCommands& m_shell_commands;
    CommandHandler m_command_handler;
    std::set<std::string, std::less<>> m_refusals_logged;
};

// The script that hands one event to a page's side of the bridge.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace shell::gtk
