#include "app/dispatch.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "app/args.h"
#include "app/command_table.h"
#include "app/commands.h"
#include "app/favorite.h"
#include "app/store.h"
#include "app/timers.h"
#include "base/fatal.h"
#include "core/chat_stream.h"
#include "core/commands.h"
#include "core/core.h"
#include "core/deep_links.h"
#include "core/jobs.h"

namespace pavlune {

namespace {

using args::AppParam;
using args::ArgParam;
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
// database, and the database sees the commands in the order the pages made them. A body that
// throws there ends the process, as one on the UI thread does (invoke_dispatch).
template <class Body, class... Params>
void run_in_order(CommandCall& call, Body body, const Params&... params) {
    auto read = read_or_reject(call, params...);
    if (!read) return;
    auto& in_order = call.app->runtime().in_order();
    asio::post(in_order, [call = std::move(call), body = std::move(body), values = std::move(*read)]() mutable {
        orvenko::fatal::run_or_end({"command", call.name}, [&] { run_body(call, body, std::move(values)); });
    });
}

// Moves the whole call into a task on the runtime; the task reads the parameters, awaits the body
// and settles the call. Nothing awaits or cancels the task; what it throws ends the process, the
// line naming the task "command {name}".
template <class Body, class... Params>
void run_async(CommandCall& call, Body body, const Params&... params) {
    auto& runtime = call.app->runtime();
    std::string name = "command " + call.name;
    runtime.spawn(std::move(name), [](CommandCall call, Body body, Params... params) -> asio::awaitable<void> {
        // Caught here, while the call is still held: past this frame its responder would reject the
        // page's call on the way out, before the end of the task ends the process.
        try {
            auto read = read_or_reject(call, params...);
            if (!read) co_return;
            settle(call, co_await std::apply(body, std::move(*read)));
        } catch (...) {
            orvenko::fatal::end_process({"task command", call.name}, std::current_exception());
        }
    }(std::move(call), std::move(body), params...));
}

// A command as the dispatcher finds it: the table's name and the handler that reads the
// parameters, runs the body as the table says and settles the call.
struct Command {
    std::string_view name;
    void (*handle)(CommandCall&);
};

// A command's name as a template argument, looked up in the table at compile time.
template <std::size_t N>
struct CommandName {
    char text[N];
    constexpr CommandName(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// An index rather than a pointer: GCC's sanitizers make a pointer's comparison with null no constant
// expression.
constexpr std::size_t kNoSpec = std::size(kCommandTable);
constexpr std::size_t find_spec(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kCommandTable); ++i)
        if (kCommandTable[i].name == name) return i;
    return kNoSpec;
}

// The key that names a shared object in the refusal while it is not registered.
constexpr std::string_view state_key(std::type_identity<Core>) { return "core"; }
constexpr std::string_view state_key(std::type_identity<Timers>) { return "timers"; }
constexpr std::string_view state_key(std::type_identity<CookState>) { return "cook"; }
constexpr std::string_view state_key(std::type_identity<orvenko::ChatStreams>) { return "chats"; }

template <class Param>
constexpr bool kReadsArgument = false;
template <class T>
constexpr bool kReadsArgument<ArgParam<T>> = true;

// A parameter of the kind an entry names, with its key: an argument takes the next of the table's
// keys, which `keys` holds; a shared object is named after its type.
constexpr AppParam make_param(std::type_identity<AppParam>, std::span<const std::string_view>&) { return {}; }
template <class T>
constexpr StateParam<T> make_param(std::type_identity<StateParam<T>>, std::span<const std::string_view>&) {
    return {state_key(std::type_identity<T>{})};
}
template <class Param>
requires kReadsArgument<Param>
constexpr Param make_param(std::type_identity<Param>, std::span<const std::string_view>& keys) {
    const std::string_view key = keys.front();
    keys = keys.subspan(1);
    return {key};
}

template <class T>
constexpr bool kIsAwaitable = false;
template <class T>
constexpr bool kIsAwaitable<asio::awaitable<T>> = true;

template <class... Params>
constexpr std::tuple<Params...> make_params(std::span<const std::string_view> keys) {
    // A braced list is evaluated in order, so the arguments take the keys in reading order.
    return std::tuple<Params...>{make_param(std::type_identity<Params>{}, keys)...};
}

template <CommandName Name, class Body, class... Params>
void handle(CommandCall& call) {
    constexpr const CommandSpec& spec = kCommandTable[find_spec(Name.view())];
    constexpr Runs runs = spec.runs;
    static constexpr std::tuple<Params...> params = make_params<Params...>(spec.args);
    std::apply(
        [&call](const Params&... param) {
            if constexpr (runs == Runs::Sync)
                run_sync(call, Body{}, param...);
            else if constexpr (runs == Runs::InOrder)
                run_in_order(call, Body{}, param...);
            else
                run_async(call, Body{}, param...);
        },
        params);
}

// The table's command `Name` bound to its body, which takes `Params` in reading order. How it runs
// and the keys of its arguments are the table's; a body that does not fit the way it runs, or an
// argument more or fewer than the table's keys, does not compile.
template <CommandName Name, class... Params, class Body>
consteval Command bind(Body) {
    constexpr std::size_t index = find_spec(Name.view());
    static_assert(index != kNoSpec, "the command table has no command of this name");
    constexpr const CommandSpec& spec = kCommandTable[index == kNoSpec ? 0 : index];
    static_assert(index == kNoSpec || (std::size_t{kReadsArgument<Params>} + ... + 0) == spec.args.size(),
                  "the body reads a different number of arguments than the table has keys");
    static_assert(index == kNoSpec ||
                      (spec.runs == Runs::Async) == kIsAwaitable<std::invoke_result_t<Body, typename Params::Value...>>,
                  "a body that gives a task runs async, and only such a body");
    static_assert(std::is_empty_v<Body> && std::is_default_constructible_v<Body>,
                  "a body holds nothing: the handler makes it afresh for each call");
    return Command{spec.name, &handle<Name, Body, Params...>};
}

constexpr std::array kCommands{
    bind<"product_info", StateParam<Core>>([](CorePtr core) { return orvenko::commands::product_info(*core); }),
    bind<"window_show", AppParam, ArgParam<std::string>>(
        [](AppPtr app, std::string label) { orvenko::commands::window_show(*app, label); }),
    bind<"window_hide", AppParam, ArgParam<std::string>>(
        [](AppPtr app, std::string label) { orvenko::commands::window_hide(*app, label); }),
    bind<"keep_awake", ArgParam<bool>>([](bool on) { orvenko::commands::keep_awake(on); }),
    bind<"settings_all", StateParam<Core>>([](CorePtr core) { return orvenko::commands::settings_all(*core); }),
    bind<"settings_set", StateParam<Core>, ArgParam<std::string>, ArgParam<std::string>>(
        [](CorePtr core, std::string key, std::string value) {
            return orvenko::commands::settings_set(*core, key, value);
        }),
    bind<"shopping_clear_checked", AppParam, StateParam<Core>>(
        [](AppPtr app, CorePtr core) { store::shopping_clear_checked(*app, *core); }),
    bind<"shopping_remove", AppParam, StateParam<Core>, ArgParam<std::int64_t>>(
        [](AppPtr app, CorePtr core, std::int64_t id) { store::shopping_remove(*app, *core, id); }),
    bind<"shopping_toggle", AppParam, StateParam<Core>, ArgParam<std::int64_t>>(
        [](AppPtr app, CorePtr core, std::int64_t id) { store::shopping_toggle(*app, *core, id); }),
    bind<"shopping_add_many", AppParam, StateParam<Core>, ArgParam<std::vector<std::string>>, ArgParam<OptionalText>,
         ArgParam<OptionalText>>(
        [](AppPtr app, CorePtr core, std::vector<std::string> items, OptionalText recipe_id, OptionalText recipe_name) {
            return store::shopping_add_many(*app, *core, items, recipe_id, recipe_name);
        }),
    bind<"shopping_add", AppParam, StateParam<Core>, ArgParam<std::string>, ArgParam<OptionalText>,
         ArgParam<OptionalText>>(
        [](AppPtr app, CorePtr core, std::string text, OptionalText recipe_id, OptionalText recipe_name) {
            return store::shopping_add(*app, *core, text, recipe_id, recipe_name);
        }),
    bind<"shopping_list", StateParam<Core>>([](CorePtr core) { return store::shopping_list(*core); }),
    bind<"fav_toggle", AppParam, StateParam<Core>, ArgParam<Favorite>>(
        [](AppPtr app, CorePtr core, Favorite fav) { return store::fav_toggle(*app, *core, fav); }),
    bind<"fav_list", StateParam<Core>>([](CorePtr core) { return store::fav_list(*core); }),
    bind<"api_get", AppParam, StateParam<Core>, ArgParam<std::string>, ArgParam<std::optional<std::uint64_t>>>(
        [](AppPtr app, CorePtr core, std::string path, std::optional<std::uint64_t> max_age) {
            return orvenko::commands::api_get(app, core->http, core->db, std::move(path), max_age);
        }),
    bind<"startup_get", AppParam, StateParam<Core>>(
        [](AppPtr app, CorePtr core) { return orvenko::commands::startup_get(std::move(app), std::move(core)); }),
    bind<"startup_set", AppParam, StateParam<Core>, ArgParam<bool>>([](AppPtr app, CorePtr core, bool enabled) {
        return orvenko::commands::startup_set(std::move(app), std::move(core), enabled);
    }),
    bind<"js_log", ArgParam<std::string>, ArgParam<std::string>>(
        [](std::string level, std::string msg) { orvenko::commands::js_log(level, msg); }),
    bind<"test_toast", AppParam, StateParam<Core>>(
        [](AppPtr app, CorePtr core) { orvenko::commands::test_toast(app, *core); }),
    bind<"timers_list", StateParam<Timers>>([](TimersPtr timers) { return timers->list(); }),
    bind<"timer_cancel", StateParam<Timers>, ArgParam<std::uint32_t>>(
        [](TimersPtr timers, std::uint32_t step) { timers->cancel(step); }),
    bind<"timer_start", AppParam, StateParam<Timers>, ArgParam<std::uint32_t>, ArgParam<std::uint64_t>,
         ArgParam<std::string>>([](AppPtr app, TimersPtr timers, std::uint32_t step, std::uint64_t secs,
                                   std::string label) { timers->start(app, step, secs, std::move(label)); }),
    bind<"cook_current", StateParam<CookState>>([](CookPtr cook) { return cook_current(*cook); }),
    bind<"cook_close", AppParam, StateParam<CookState>, StateParam<Timers>>(
        [](AppPtr app, CookPtr cook, TimersPtr timers) { cook_close(*app, *cook, *timers); }),
    bind<"run_job", AppParam, StateParam<Core>, ArgParam<std::string>>(
        [](AppPtr app, CorePtr core, std::string id) { return orvenko::run_job(app, *core, std::move(id)); }),
    bind<"cook_open", AppParam, StateParam<Core>, StateParam<CookState>, ArgParam<std::string>>(
        [](AppPtr app, CorePtr core, CookPtr cook, std::string recipe_id) {
            return cook_open(app, core, cook, std::move(recipe_id));
        }),
    bind<"chat_open", AppParam, StateParam<Core>, StateParam<orvenko::ChatStreams>, ArgParam<std::string>>(
        [](AppPtr app, CorePtr core, ChatsPtr chats, std::string body) {
            return chats->open(*app, core->http, std::move(body));
        }),
    bind<"chat_read", StateParam<orvenko::ChatStreams>, ArgParam<std::uint64_t>>(
        [](ChatsPtr chats, std::uint64_t stream) -> asio::awaitable<orvenko::Result<Json>> {
            auto piece = co_await chats->read(stream);
            if (!piece) co_return std::unexpected(std::move(piece.error()));
            co_return orvenko::to_json(*piece);
        }),
    bind<"chat_cancel", StateParam<orvenko::ChatStreams>, ArgParam<std::uint64_t>>(
        [](ChatsPtr chats, std::uint64_t stream) { chats->cancel(stream); }),
    bind<"frontend_ready", StateParam<Core>>([](CorePtr core) { return orvenko::frontend_ready(*core); }),
};

// Every command of the table has exactly one body.
constexpr bool binds_each_command_once() {
    if (kCommands.size() != std::size(kCommandTable)) return false;
    for (const auto& spec : kCommandTable)
        if (std::ranges::count(kCommands, spec.name, &Command::name) != 1) return false;
    return true;
}
static_assert(binds_each_command_once(), "each command of the table is bound to one body");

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
    // The table's name, since the handler may move the call on.
    orvenko::fatal::run_or_end({"command", command->name}, [&] { command->handle(call); });
    return true;
}

}  // namespace pavlune
