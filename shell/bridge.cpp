/*
 * Turns each page message into exactly one reply. The sender's origin and the text are checked,
 * and the JSON is parsed under size and depth limits. The call then goes to the shell's own
 * commands or to the application's handler. Every early return rejects through the responder, and
 * refusals of stray messages are logged once per window label.
 */
#include "shell/bridge.h"

#include <fmt/format.h>

#include "base/json_reader.h"
#include "base/log.h"
#include "shell/page_origin.h"

namespace shell {

void Bridge::on_message(const std::shared_ptr<App>& app, const BridgeMessage& message) {
    Responder responder(message.reply);
    // The origin is checked before the text is read, so a message from another origin is refused
    // before any parsing.
    if (!message.page_uri || !is_own_origin(m_context, *message.page_uri)) {
        responder.reject("the bridge answers only the program's own pages");
        return;
    }
    if (!message.text) {
        responder.reject("malformed bridge message");
        return;
    }
    auto parsed = orvenko::read_json(*message.text, {.max_bytes = kMaxMessageBytes, .max_depth = kMaxMessageDepth},
                                     orvenko::LargeIntegers::AsLiterals);
    if (!parsed) {
        responder.reject("bridge message refused: " + parsed.error().message);
        return;
    }
    if (!parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
        responder.reject("malformed bridge message");
        return;
    }
    std::string name = (*parsed)["cmd"].get<std::string>();
    std::string label(message.label);
    orvenko::log::target(orvenko::log::kCoreTarget).debug("page call {} from window {}", name, label);
    // A missing "args" becomes an empty object; the parsed tree is not used after its "args" is
    // moved out.
    Json args = parsed->contains("args") ? std::move((*parsed)["args"]) : Json::object();
    // A name such as "shell:foo" reaches the shell commands as "foo"; the 6 is the length of that
    // prefix.
    if (name.starts_with("shell:")) {
        m_shell_commands.run(*app, label, std::string_view(name).substr(6), args, std::move(responder));
        return;
    }
    CommandCall call{name, std::move(args), app, std::move(label), std::move(responder)};
    // With no handler set, or with one that answers false, the responder still held by the call
    // rejects it.
    if (!m_command_handler || !m_command_handler(call))
        call.responder.reject(fmt::format("Command {} not found", name));
}

void Bridge::on_stray_message(std::string_view label, std::shared_ptr<Responder::Sink> reply) {
    Responder responder(std::move(reply));
    log_refusal(label);
    responder.reject("the bridge answers only the program's own pages");
}

void Bridge::log_refusal(std::string_view label) {
    // emplace reports false for a label already in the set, so only each label's first refusal is
    // logged; the set only grows.
    if (!m_refusals_logged.emplace(label).second) return;
    orvenko::log::target(orvenko::log::kCoreTarget)
        .warn("bridge of window {} refused a message that did not come from its page's bridge", label);
}

// The event name goes through JSON encoding so that it stays one string literal, while
// payload_json is inserted as given and has to be valid JSON already.
std::string event_script(std::string_view event, std::string_view payload_json) {
    return fmt::format("window.__pavlune&&window.__pavlune.emit({},{})",
                       orvenko::to_json_text(Json(std::string(event))), payload_json);
}

}  // namespace shell
