#include "app/dispatch.h"

#include <array>
#include <string_view>
#include <type_traits>

#include "app/args.h"
#include "core/commands.h"
#include "core/core.h"

namespace pavlune {

namespace {

using args::AppParam;
using args::ArgParam;
using args::StateParam;
using orvenko::Core;
using shell::CommandCall;
using Json = nlohmann::ordered_json;

// Settles the call with what the body gave: nothing is null, a value is encoded, a text error
// rejects.
template <class Value>
void settle(CommandCall& call, Value&& value) {
    if constexpr (requires { value.has_value(); value.error(); }) {
        if (value) settle(call, std::move(*value));
        else call.responder.reject(value.error());
    } else {
        call.responder.resolve(Json(std::forward<Value>(value)));
    }
}

// Reads the parameters, runs the body with them, and settles the call.
template <class Body, class... Params>
void run_sync(CommandCall& call, Body body, const Params&... params) {
    auto read = args::read_params(call, params...);
    if (!read) {
        call.responder.reject(read.error());
        return;
    }
    if constexpr (std::is_void_v<decltype(std::apply(body, std::move(*read)))>) {
        std::apply(body, std::move(*read));
        call.responder.resolve(nullptr);
    } else {
        settle(call, std::apply(body, std::move(*read)));
    }
}

enum class Runs { OnUiThread, AsTask };

struct Command {
    std::string_view name;
    Runs runs;
    void (*handle)(CommandCall&);
};

constexpr std::array kCommands{
    Command{"product_info", Runs::OnUiThread,
            [](CommandCall& c) {
                run_sync(c, [](std::shared_ptr<Core> core) { return orvenko::commands::product_info(*core); },
                         StateParam<Core>{"core"});
            }},
    Command{"window_show", Runs::OnUiThread,
            [](CommandCall& c) {
                run_sync(c, [](std::shared_ptr<shell::App> app, std::string label) {
                    orvenko::commands::window_show(*app, label);
                }, AppParam{}, ArgParam<std::string>{"label"});
            }},
    Command{"window_hide", Runs::OnUiThread,
            [](CommandCall& c) {
                run_sync(c, [](std::shared_ptr<shell::App> app, std::string label) {
                    orvenko::commands::window_hide(*app, label);
                }, AppParam{}, ArgParam<std::string>{"label"});
            }},
    Command{"keep_awake", Runs::OnUiThread,
            [](CommandCall& c) { run_sync(c, orvenko::commands::keep_awake, ArgParam<bool>{"on"}); }},
    Command{"js_log", Runs::OnUiThread,
            [](CommandCall& c) {
                run_sync(c, orvenko::commands::js_log, ArgParam<std::string>{"level"}, ArgParam<std::string>{"msg"});
            }},
};

// Names are compared only with the table's names of the same length; nothing is allocated.
const Command* find_command(std::string_view name) {
    if (name.size() < 6 || name.size() > 22) return nullptr;
    for (const auto& command : kCommands)
        if (command.name.size() == name.size() && command.name == name) return &command;
    return nullptr;
}

}  // namespace

bool invoke_dispatch(CommandCall& call) {
    const Command* command = find_command(call.name);
    if (command == nullptr) return false;
    command->handle(call);
    return true;
}

}  // namespace pavlune
