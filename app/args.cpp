/*
 * Turns JSON argument values into typed command parameters, with rejection texts in the JSON
 * reader's wording. Each ArgType reader takes a pointer that is null for a missing key. Required
 * readers report the missing key, and optional ones take a missing or null value as absent. The
 * integer readers share one range check, and describe, invalid_type and invalid_value build their
 * messages. The ArgParam in the header wraps each detail with the key and command through find_arg
 * and invalid_args.
 */
#include "app/args.h"

#include <fmt/format.h>

#include <limits>

#include "base/json_reader.h"

namespace pavlune::args {

namespace {

// Integers as the JSON reader sees them: a number with a fraction or an exponent is a float and so
// the wrong type; a whole number outside the target's range, even outside 64 bits, is the wrong value.
template <class Int>
orvenko::Result<Int> read_integer(const Json* value, std::string_view command, std::string_view key,
                                  std::string_view expected) {
    if (value == nullptr) return orvenko::fail(missing_key(command, key));
    // A whole number too large for 64 bits is caught before the type checks, so it is reported as
    // a wrong value and not as a wrong type.
    if (orvenko::oversized_integer(*value)) return orvenko::fail(invalid_value(*value, expected));
    // This test comes first because a non-negative integer also passes is_number_integer, so the
    // signed branch below sees only values held as signed.
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        // The limit is Int's maximum. For u32, 4294967296 is one past 4294967295 and is rejected.
        // For i64, 9223372036854775808 is rejected.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return orvenko::fail(invalid_value(*value, expected));
        return static_cast<Int>(number);
    }
    if (value->is_number_integer()) {
        auto number = value->get<std::int64_t>();
        if constexpr (std::is_unsigned_v<Int>) {
            // An unsigned target refuses every signed value. For example, -1 read as u32 gives
            // "invalid value: integer `-1`, expected u32".
            return orvenko::fail(invalid_value(*value, expected));
        } else {
            // In this file the signed instantiation is int64_t only, so the cast keeps every
            // value.
            return static_cast<Int>(number);
        }
    }
    // Floats, strings, booleans, arrays, objects and null land here. For example, 1.5 read as u32
    // gives "invalid type: floating point `1.5`, expected u32".
    return orvenko::fail(invalid_type(*value, expected));
}

}  // namespace

std::string describe(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
    // Signed and unsigned integers get the same wording, so the message does not depend on how the
    // value was stored.
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    // The string is dumped quoted and unindented, and bytes that are not valid UTF-8 are replaced
    // instead of making the dump throw.
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return fmt::format("integer `{}`", *orvenko::oversized_integer(value));
    default: return "unknown value";
    }
}

std::string invalid_type(const Json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::string missing_key(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

const Json* find_arg(const shell::CommandCall& call, std::string_view key) {
    // When the payload is not an object, every key counts as missing, so a required argument
    // reports a missing key and not a wrong payload type.
    if (!call.payload.is_object()) return nullptr;
    auto it = call.payload.find(key);
    return it == call.payload.end() ? nullptr : &*it;
}

orvenko::Error invalid_args(const shell::CommandCall& call, std::string_view key, std::string_view detail) {
    // For example: invalid args `id` for command `shopping_remove`: invalid type: string "x",
    // expected i64.
    return orvenko::Error{fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, detail)};
}

orvenko::Result<std::string> ArgType<std::string>::read(const Json* value, std::string_view command,
                                                        std::string_view key) {
    if (value == nullptr) return orvenko::fail(missing_key(command, key));
    if (!value->is_string()) return orvenko::fail(invalid_type(*value, "a string"));
    return value->get<std::string>();
}

orvenko::Result<std::optional<std::string>> ArgType<std::optional<std::string>>::read(const Json* value,
                                                                                      std::string_view,
                                                                                      std::string_view) {
    // A missing key and an explicit null both give an empty optional and never an error, which is
    // why the command and key go unused.
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) return orvenko::fail(invalid_type(*value, "a string"));
    return value->get<std::string>();
}

orvenko::Result<bool> ArgType<bool>::read(const Json* value, std::string_view command, std::string_view key) {
    if (value == nullptr) return orvenko::fail(missing_key(command, key));
    if (!value->is_boolean()) return orvenko::fail(invalid_type(*value, "a boolean"));
    return value->get<bool>();
}

orvenko::Result<std::uint32_t> ArgType<std::uint32_t>::read(const Json* value, std::string_view command,
                                                            std::string_view key) {
    return read_integer<std::uint32_t>(value, command, key, "u32");
}

orvenko::Result<std::uint64_t> ArgType<std::uint64_t>::read(const Json* value, std::string_view command,
                                                            std::string_view key) {
    return read_integer<std::uint64_t>(value, command, key, "u64");
}

orvenko::Result<std::int64_t> ArgType<std::int64_t>::read(const Json* value, std::string_view command,
                                                          std::string_view key) {
    return read_integer<std::int64_t>(value, command, key, "i64");
}

orvenko::Result<std::optional<std::uint64_t>> ArgType<std::optional<std::uint64_t>>::read(const Json* value,
                                                                                          std::string_view command,
                                                                                          std::string_view key) {
    // Absent and null give no value; any other value follows the same integer rules as a required
    // u64.
    if (value == nullptr || value->is_null()) return std::nullopt;
    return read_integer<std::uint64_t>(value, command, key, "u64");
}

orvenko::Result<std::vector<std::string>> ArgType<std::vector<std::string>>::read(const Json* value,
                                                                                  std::string_view command,
                                                                                  std::string_view key) {
    if (value == nullptr) return orvenko::fail(missing_key(command, key));
    if (!value->is_array()) return orvenko::fail(invalid_type(*value, "a sequence"));
    std::vector<std::string> texts;
    // Reserving the array's size means the loop never reallocates, even when it stops early.
    texts.reserve(value->size());
    for (const auto& element : *value) {
        // The first non-string element rejects the whole list, and the message describes that
        // element. For example, ["a", 2] gives "invalid type: integer `2`, expected a string".
        if (!element.is_string()) return orvenko::fail(invalid_type(element, "a string"));
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

}  // namespace pavlune::args
