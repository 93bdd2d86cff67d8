#include "app/dispatch.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>

#include "app/args.h"
#include "app/commands.h"
#include "app/store.h"
#include "app/timers.h"
#include "core/chat_stream.h"
#include "core/commands.h"
#include "core/core.h"
#include "core/deep_links.h"
#include "core/jobs.h"
#include "shell/command_boundary.h"

namespace pavlune {

namespace {

using args::AppParam;
using args::ArgParam;
using args::BoundedArgParam;
using args::StateParam;
using orvenko::Core;
using AppPtr = std::shared_ptr<shell::App>;
using CorePtr = std::shared_ptr<Core>;
using TimersPtr = std::shared_ptr<Timers>;
using CookPtr = std::shared_ptr<CookState>;
using ChatsPtr = std::shared_ptr<orvenko::ChatStreams>;
using OptionalText = std::optional<std::string>;
namespace store = pavlune::store;
using shell::CommandCall;
using Json = nlohmann::ordered_json;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsRecordList : std::false_type {};
template <class T>
    struct IsRecordList<std::vector<T>> : std::bool_constant < requires(std::string& out, const T& t) {
    append_json(out, t);
} > {};

// Records write themselves as text, which fixes their keys' order.
template <class Record>
std::string record_list_text(const std::vector<Record>& records) {
    std::string text = "[";
    for (const auto& record : records) {
        if (text.size() > 1) text += ',';
        append_json(text, record);
    }
    return text += ']';
}

// Settles the call with what the body gave: an error rejects with its text, nothing and an absent
// value are null, a record list is written as text, any other value is encoded.
template <class Value>
void settle(CommandCall& call, Value&& value) {
    if constexpr (requires {
                      value.has_value();
                      value.error();
                  }) {
        if (!value)
            call.responder.reject(value.error().message);
        else if constexpr (std::is_void_v<typename std::remove_cvref_t<Value>::value_type>)
            call.responder.resolve(nullptr);
        else
            settle(call, std::move(*value));
    } else if constexpr (IsOptional<std::remove_cvref_t<Value>>::value) {
        if (!value)
            call.responder.resolve(nullptr);
        else
            settle(call, std::move(*value));
    } else if constexpr (IsRecordList<std::remove_cvref_t<Value>>::value) {
        call.responder.resolve_json_text(record_list_text(value));
    } else {
        call.responder.resolve(Json(std::forward<Value>(value)));
    }
}

// Runs the body with the parameters read and settles the call.
template <class Body, class Values>
void run_body(CommandCall& call, Body& body, Values values) {
    if constexpr (std::is_void_v<decltype(std::apply(body, std::move(values)))>) {
        std::apply(body, std::move(values));
        call.responder.resolve(nullptr);
    } else {
        settle(call, std::apply(body, std::move(values)));
    }
}

// Reads the parameters in order; the first failure rejects the call.
template <class... Params>
auto read_or_reject(CommandCall& call, const Params&... params) {
    auto read = args::read_params(call, params...);
    if (!read) call.responder.reject(read.error().message);
    return read;
}

// Reads the parameters, runs the body with them, and settles the call, all on the UI thread.
template <class Body, class... Params>
void run_sync(CommandCall& call, Body body, const Params&... params) {
    if (auto read = read_or_reject(call, params...)) run_body(call, body, std::move(*read));
}

// Reads the parameters on the UI thread, then runs the body and settles the call on the runtime's
// in-order strand, after every such command called before it: the UI thread never waits on the
// database, and the database sees the commands in the order the pages made them.
template <class Body, class... Params>
void run_in_order(CommandCall& call, Body body, const Params&... params) {
    auto read = read_or_reject(call, params...);
    if (!read) return;
    auto& in_order = call.app->runtime().in_order();
    asio::post(in_order, [call = std::move(call), body = std::move(body), values = std::move(*read)]() mutable {
        shell::run_guarded(call, [&] { run_body(call, body, std::move(values)); });
    });
}

// Moves the whole call into a task on the runtime; the task reads the parameters, awaits the body
// and settles the call. Nothing awaits or cancels the task.
template <class Body, class... Params>
void run_async(CommandCall& call, Body body, const Params&... params) {
    auto& runtime = call.app->runtime();
    std::string name = "command " + call.name;
    runtime.spawn(std::move(name), [](CommandCall call, Body body, Params... params) -> asio::awaitable<void> {
        try {
            auto read = read_or_reject(call, params...);
            if (!read) co_return;
            settle(call, co_await std::apply(body, std::move(*read)));
        } catch (...) {
            shell::reject_thrown(call, std::current_exception());
        }
    }(std::move(call), std::move(body), params...));
}

// A command's handler runs it on the UI thread (run_sync), after the database commands before it
// (run_in_order), or hands it to a task (run_async).
struct Command {
    std::string_view name;
    void (*handle)(CommandCall&);
};

constexpr std::array kCommands{
    Command{"product_info",
            [](CommandCall& c) {
                run_sync(
                    c, [](std::shared_ptr<Core> core) { return orvenko::commands::product_info(*core); },
                    StateParam<Core>{"core"});
            }},
    Command{"window_show",
            [](CommandCall& c) {
                run_sync(
                    c,
                    [](std::shared_ptr<shell::App> app, std::string label) {
                        orvenko::commands::window_show(*app, label);
                    },
                    AppParam{}, ArgParam<std::string>{"label"});
            }},
    Command{"window_hide",
            [](CommandCall& c) {
                run_sync(
                    c,
                    [](std::shared_ptr<shell::App> app, std::string label) {
                        orvenko::commands::window_hide(*app, label);
                    },
                    AppParam{}, ArgParam<std::string>{"label"});
            }},
    Command{"keep_awake", [](CommandCall& c) { run_sync(c, orvenko::commands::keep_awake, ArgParam<bool>{"on"}); }},
    Command{"settings_all",
            [](CommandCall& c) {
                run_in_order(
                    c, [](CorePtr core) { return orvenko::commands::settings_all(*core); }, StateParam<Core>{"core"});
            }},
    Command{"settings_set",
            [](CommandCall& c) {
                run_in_order(
                    c,
                    [](CorePtr core, std::string key, std::string value) {
                        return orvenko::commands::settings_set(*core, key, value);
                    },
                    StateParam<Core>{"core"}, ArgParam<std::string>{"key"}, ArgParam<std::string>{"value"});
            }},
    Command{"shopping_clear_checked",
            [](CommandCall& c) {
                run_in_order(
                    c, [](AppPtr app, CorePtr core) { store::shopping_clear_checked(*app, *core); }, AppParam{},
                    StateParam<Core>{"core"});
            }},
    Command{"shopping_remove",
            [](CommandCall& c) {
                run_in_order(
                    c, [](AppPtr app, CorePtr core, std::int64_t id) { store::shopping_remove(*app, *core, id); },
                    AppParam{}, StateParam<Core>{"core"}, ArgParam<std::int64_t>{"id"});
            }},
    Command{"shopping_toggle",
            [](CommandCall& c) {
                run_in_order(
                    c, [](AppPtr app, CorePtr core, std::int64_t id) { store::shopping_toggle(*app, *core, id); },
                    AppParam{}, StateParam<Core>{"core"}, ArgParam<std::int64_t>{"id"});
            }},
    Command{"shopping_add_many",
            [](CommandCall& c) {
                run_in_order(
                    c,
                    [](AppPtr app, CorePtr core, std::vector<std::string> items, OptionalText recipe_id,
                       OptionalText recipe_name) {
                        return store::shopping_add_many(*app, *core, items, recipe_id, recipe_name);
                    },
                    AppParam{}, StateParam<Core>{"core"}, BoundedArgParam<std::vector<std::string>>{"items"},
                    ArgParam<OptionalText>{"recipeId"}, BoundedArgParam<OptionalText>{"recipeName"});
            }},
    Command{"shopping_add",
            [](CommandCall& c) {
                run_in_order(
                    c,
                    [](AppPtr app, CorePtr core, std::string text, OptionalText recipe_id, OptionalText recipe_name) {
                        return store::shopping_add(*app, *core, text, recipe_id, recipe_name);
                    },
                    AppParam{}, StateParam<Core>{"core"}, BoundedArgParam<std::string>{"text"},
                    ArgParam<OptionalText>{"recipeId"}, BoundedArgParam<OptionalText>{"recipeName"});
            }},
    Command{"shopping_list",
            [](CommandCall& c) {
                run_in_order(
                    c, [](CorePtr core) { return store::shopping_list(*core); }, StateParam<Core>{"core"});
            }},
    Command{"fav_toggle",
            [](CommandCall& c) {
                run_in_order(
                    c, [](AppPtr app, CorePtr core, Favorite fav) { return store::fav_toggle(*app, *core, fav); },
                    AppParam{}, StateParam<Core>{"core"}, ArgParam<Favorite>{"fav"});
            }},
    Command{"fav_list",
            [](CommandCall& c) {
                run_in_order(
                    c, [](CorePtr core) { return store::fav_list(*core); }, StateParam<Core>{"core"});
            }},
    Command{"api_get",
            [](CommandCall& c) {
                run_async(
                    c,
                    [](AppPtr app, CorePtr core, std::string path, std::optional<std::uint64_t> max_age) {
                        return orvenko::commands::api_get(app, core->http, core->db, std::move(path), max_age);
                    },
                    AppParam{}, StateParam<Core>{"core"}, ArgParam<std::string>{"path"},
                    ArgParam<std::optional<std::uint64_t>>{"maxAgeSec"});
            }},
    Command{"startup_get",
            [](CommandCall& c) { run_async(c, orvenko::commands::startup_get, AppParam{}, StateParam<Core>{"core"}); }},
    Command{"startup_set",
            [](CommandCall& c) {
                run_async(c, orvenko::commands::startup_set, AppParam{}, StateParam<Core>{"core"},
                          ArgParam<bool>{"enabled"});
            }},
    Command{"js_log",
            [](CommandCall& c) {
                run_sync(c, orvenko::commands::js_log, ArgParam<std::string>{"level"}, ArgParam<std::string>{"msg"});
            }},
    Command{"test_toast",
            [](CommandCall& c) {
                run_sync(
                    c, [](AppPtr app, CorePtr core) { orvenko::commands::test_toast(app, *core); }, AppParam{},
                    StateParam<Core>{"core"});
            }},
    Command{"timers_list",
            [](CommandCall& c) {
                run_sync(
                    c, [](TimersPtr timers) { return timers->list(); }, StateParam<Timers>{"timers"});
            }},
    Command{"timer_cancel",
            [](CommandCall& c) {
                run_sync(
                    c, [](TimersPtr timers, std::uint32_t step) { timers->cancel(step); }, StateParam<Timers>{"timers"},
                    ArgParam<std::uint32_t>{"step"});
            }},
    Command{"timer_start",
            [](CommandCall& c) {
                run_sync(
                    c,
                    [](AppPtr app, TimersPtr timers, std::uint32_t step, std::uint64_t secs, std::string label) {
                        timers->start(app, step, secs, std::move(label));
                    },
                    AppParam{}, StateParam<Timers>{"timers"}, ArgParam<std::uint32_t>{"step"},
                    ArgParam<std::uint64_t>{"secs"}, BoundedArgParam<std::string>{"label"});
            }},
    Command{"cook_current",
            [](CommandCall& c) {
                run_sync(
                    c, [](CookPtr cook) { return cook_current(*cook); }, StateParam<CookState>{"cook"});
            }},
    Command{"cook_close",
            [](CommandCall& c) {
                run_sync(
                    c, [](AppPtr app, CookPtr cook, TimersPtr timers) { cook_close(*app, *cook, *timers); }, AppParam{},
                    StateParam<CookState>{"cook"}, StateParam<Timers>{"timers"});
            }},
    Command{
        "run_job",
        [](CommandCall& c) {
            run_async(
                c, [](AppPtr app, CorePtr core, std::string id) { return orvenko::run_job(app, *core, std::move(id)); },
                AppParam{}, StateParam<Core>{"core"}, ArgParam<std::string>{"id"});
        }},
    Command{"cook_open",
            [](CommandCall& c) {
                run_async(
                    c,
                    [](AppPtr app, CorePtr core, CookPtr cook, std::string recipe_id) {
                        return cook_open(app, core, cook, std::move(recipe_id));
                    },
                    AppParam{}, StateParam<Core>{"core"}, StateParam<CookState>{"cook"},
                    ArgParam<std::string>{"recipeId"});
            }},
    Command{"chat_open",
            [](CommandCall& c) {
                run_sync(
                    c,
                    [](AppPtr app, CorePtr core, ChatsPtr chats, std::string body) {
                        return chats->open(*app, core->http, std::move(body));
                    },
                    AppParam{}, StateParam<Core>{"core"}, StateParam<orvenko::ChatStreams>{"chats"},
                    ArgParam<std::string>{"body"});
            }},
    Command{"chat_read",
            [](CommandCall& c) {
                run_async(
                    c,
                    [](ChatsPtr chats, std::uint64_t stream) -> asio::awaitable<orvenko::Result<Json>> {
                        auto piece = co_await chats->read(stream);
                        if (!piece) co_return std::unexpected(std::move(piece.error()));
                        co_return orvenko::to_json(*piece);
                    },
                    StateParam<orvenko::ChatStreams>{"chats"}, ArgParam<std::uint64_t>{"stream"});
            }},
    Command{"chat_cancel",
            [](CommandCall& c) {
                run_sync(
                    c, [](ChatsPtr chats, std::uint64_t stream) { chats->cancel(stream); },
                    StateParam<orvenko::ChatStreams>{"chats"}, ArgParam<std::uint64_t>{"stream"});
            }},
    Command{"frontend_ready",
            [](CommandCall& c) {
                run_sync(
                    c, [](CorePtr core) { return orvenko::frontend_ready(*core); }, StateParam<Core>{"core"});
            }},
};

constexpr auto kShortestName =
    std::ranges::min(kCommands, {}, [](const Command& c) { return c.name.size(); }).name.size();
constexpr auto kLongestName =
    std::ranges::max(kCommands, {}, [](const Command& c) { return c.name.size(); }).name.size();

// Names are compared only with the table's names of the same length; nothing is allocated.
const Command* find_command(std::string_view name) {
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    for (const auto& command : kCommands)
        if (command.name.size() == name.size() && command.name == name) return &command;
    return nullptr;
}

}  // namespace

bool invoke_dispatch(CommandCall& call) {
    const Command* command = find_command(call.name);
    if (command == nullptr) return false;
    shell::run_guarded(call, [&] { command->handle(call); });
    return true;
}

}  // namespace pavlune
