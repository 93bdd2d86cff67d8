/*
 * Dispatches the shell's own commands from the pages and settles the Responder on every path.
 * open_url goes to the UrlOpener. window looks up the calling window by its label and runs the
 * named WindowOp on it. Each is checked against the grants first.
 */
#include "shell/shell_commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace shell {

namespace {

std::string text_arg(const Json& args, const char* key) {
    auto it = args.is_object() ? args.find(key) : args.end();
    // Input that is not an object, or has no string under `key`, gives an empty string.
    return args.is_object() && it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<WindowOp> window_op_named(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, WindowOp>, 5> kOps{{
        {"show", WindowOp::Show},
        {"hide", WindowOp::Hide},
        {"set_focus", WindowOp::SetFocus},
        {"minimize", WindowOp::Minimize},
        {"start_dragging", WindowOp::StartDragging},
    }};
    // The table has no Unminimize, so the pages cannot ask for that operation.
    auto it = std::ranges::find(kOps, name, &std::pair<std::string_view, WindowOp>::first);
    if (it == kOps.end()) return std::nullopt;
    return it->second;
}

}  // namespace

bool ShellCommands::granted(std::string_view command) const {
    return std::ranges::find(m_grants.shell_commands, command) != m_grants.shell_commands.end();
}

void ShellCommands::run(App& app, const std::string& label, std::string_view name, const Json& args,
                        Responder responder) const {
    // open_url is granted under its own name, while the window command's grant is checked on the
    // operation's name, such as "minimize".
    if (name == "open_url" && granted(name)) return open_url(args, std::move(responder));
    if (name == "window") return window_op(app, label, args, std::move(responder));
    responder.reject(fmt::format("shell command {} is not granted", name));
}

void ShellCommands::open_url(const Json& args, Responder responder) const {
    if (auto opened = m_opener.open(text_arg(args, "url")); !opened)
        responder.reject(opened.error().message);
    else
        responder.resolve(nullptr);
}

void ShellCommands::window_op(App& app, const std::string& label, const Json& args, Responder responder) const {
    std::string name = text_arg(args, "op");
    auto target = app.window(label);
    // An unknown label gets the same refusal as an operation that is not granted.
    if (!granted(name) || target == nullptr) {
        responder.reject(fmt::format("window operation {} is not granted", name));
        return;
    }
    auto op = window_op_named(name);
    // A granted name that is missing from the table is refused here.
    if (!op) {
        responder.reject("unknown window operation " + name);
        return;
    }
    // Called on the UI thread, Window::run performs the operation at once, before the resolve.
    target->run(*op);
    responder.resolve(nullptr);
}

}  // namespace shell
