#pragma once
// Reading a command's parameters in their fixed order: the application handle, shared objects by
// type, and arguments by key from the JSON argument object. The first failure names the key and
// the command, and nothing after it is read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "shell/shell.h"

namespace pavlune::args {

using Json = nlohmann::ordered_json;

// The JSON reader's words for a value found and a type expected.
std::string describe(const Json& value);
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);
std::string missing_key(std::string_view command, std::string_view key);

// Readers of one argument value; `nullptr` stands for a missing key. Each returns the value or the
// detail text of its rejection.
template <class T>
struct ArgType;

template <>
struct ArgType<std::string> {
    static orvenko::Result<std::string> read(const Json* value, std::string_view command, std::string_view key);
};
template <>
struct ArgType<std::optional<std::string>> {
    static orvenko::Result<std::optional<std::string>> read(const Json* value, std::string_view command,
                                                            std::string_view key);
};
template <>
struct ArgType<bool> {
    static orvenko::Result<bool> read(const Json* value, std::string_view command, std::string_view key);
};
template <>
struct ArgType<std::uint32_t> {
    static orvenko::Result<std::uint32_t> read(const Json* value, std::string_view command, std::string_view key);
};
template <>
struct ArgType<std::uint64_t> {
    static orvenko::Result<std::uint64_t> read(const Json* value, std::string_view command, std::string_view key);
};
template <>
struct ArgType<std::int64_t> {
    static orvenko::Result<std::int64_t> read(const Json* value, std::string_view command, std::string_view key);
};
template <>
struct ArgType<std::optional<std::uint64_t>> {
    static orvenko::Result<std::optional<std::uint64_t>> read(const Json* value, std::string_view command,
                                                              std::string_view key);
};
template <>
struct ArgType<std::vector<std::string>> {
    static orvenko::Result<std::vector<std::string>> read(const Json* value, std::string_view command,
                                                          std::string_view key);
};

// Parameter kinds.
struct AppParam {
    using Value = std::shared_ptr<shell::App>;
    orvenko::Result<Value> read(const shell::CommandCall& call) const { return call.app; }
};

template <class T>
struct StateParam {
    using Value = std::shared_ptr<T>;
    std::string_view key;
    orvenko::Result<Value> read(const shell::CommandCall& call) const {
        if (auto object = call.app->state().template get<T>()) return object;
        return orvenko::fail("state `" + std::string(key) + "` of command `" + call.name +
                             "` is not available yet: the program is still starting");
    }
};

// The argument under `key`, or null when the key is missing.
const Json* find_arg(const shell::CommandCall& call, std::string_view key);
orvenko::Error invalid_args(const shell::CommandCall& call, std::string_view key, std::string_view detail);

template <class T>
struct ArgParam {
    using Value = T;
    std::string_view key;
    orvenko::Result<Value> read(const shell::CommandCall& call) const {
        auto read = ArgType<T>::read(find_arg(call, key), call.name, key);
        if (!read) return orvenko::fail(invalid_args(call, key, read.error().message));
        return read;
    }
};

// Reads every parameter in order and stops at the first failure.
template <class... Params>
orvenko::Result<std::tuple<typename Params::Value...>> read_params(const shell::CommandCall& call,
                                                                   const Params&... params) {
    std::tuple<std::optional<typename Params::Value>...> slots;
    orvenko::Error error;
    auto read_one = [&](auto& slot, const auto& param) {
        auto value = param.read(call);
        if (!value) {
            error = std::move(value.error());
            return false;
        }
        slot = std::move(*value);
        return true;
    };
    bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (read_one(std::get<I>(slots), params) && ...);
    }
    (std::index_sequence_for<Params...>{});
    if (!complete) return orvenko::fail(std::move(error));
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::tuple<typename Params::Value...>(std::move(*std::get<I>(slots))...);
    }
    (std::index_sequence_for<Params...>{});
}

}  // namespace pavlune::args
