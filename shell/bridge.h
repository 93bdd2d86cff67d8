#pragma once
// The page-to-native bridge: each page message becomes exactly one reply, whatever the message
// holds, and native events reach a page as one script call. The backend hands over what a view
// received and carries the reply back. UI thread.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "config/app_context.h"
#include "shell/shell.h"
#include "shell/shell_commands.h"

namespace shell {

// One message as a view received it on its bridge.
struct BridgeMessage {
    // The window whose top document sent it.
    std::string_view label;
    // The address the view shows; none when it shows none.
    std::optional<std::string_view> page_uri;
    // None when the message is not text.
    std::optional<std::string_view> text;
    // Where the one reply goes.
    std::shared_ptr<Responder::Sink> reply;
};

class Bridge {
public:
    // `command_handler` answers every name outside "shell:".
    Bridge(const config::AppContext& context, const ShellCommands& shell_commands, CommandHandler command_handler)
        : m_context(context), m_shell_commands(shell_commands), m_command_handler(std::move(command_handler)) {}

    void on_message(const std::shared_ptr<App>& app, const BridgeMessage& message);
    // A message that did not come through the page's bridge: refused.
    void on_stray_message(std::string_view label, std::shared_ptr<Responder::Sink> reply);

    // Larger messages are refused before they are parsed.
    static constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
    static constexpr std::size_t kMaxMessageDepth = 64;

private:
    // Each window's first refusal is logged; a frame that keeps trying must not flood the log.
    void log_refusal(std::string_view label);

    const config::AppContext& m_context;
    const ShellCommands& m_shell_commands;
    CommandHandler m_command_handler;
    std::set<std::string, std::less<>> m_refusals_logged;
};

// The script that hands one event to a page's side of the bridge.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace shell
