#include "base/json_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace orvenko {

namespace {

// The deepest nesting of arrays and objects in the text, counting only brackets outside strings.
// It stops counting past `limit`, and malformed text is left for the parser to refuse.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

bool is_integer_literal(std::string_view raw) {
    if (raw.starts_with('-')) raw.remove_prefix(1);
    return !raw.empty() && std::ranges::all_of(raw, [](char c) { return c >= '0' && c <= '9'; });
}

// The tree builder, but an integer literal that does not fit 64 bits is kept as its text (in the
// one JSON kind that text never produces) instead of as a floating-point number.
class LiteralKeepingBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    using Base::Base;

    bool number_float(Json::number_float_t value, const Json::string_t& raw) {
        if (!is_integer_literal(raw)) return Base::number_float(value, raw);
        Json::binary_t literal(std::vector<std::uint8_t>(raw.begin(), raw.end()));
        return Base::binary(literal);
    }
};

}  // namespace

Result<Json> read_json(std::string_view text, const JsonLimits& limits, LargeIntegers large) {
    if (text.size() > limits.max_bytes) return fail(fmt::format("JSON text larger than {} bytes", limits.max_bytes));
    if (nesting_depth(text, limits.max_depth) > limits.max_depth)
        return fail(fmt::format("JSON nested deeper than {} levels", limits.max_depth));
    try {
        if (large == LargeIntegers::AsNumbers) return Json::parse(text);
        Json value;
        LiteralKeepingBuilder builder(value, true);
        Json::sax_parse(text, &builder);
        return value;
    } catch (const Json::exception& error) {
        return fail(error.what());
    }
}

std::optional<std::string_view> oversized_integer(const Json& value) {
    if (!value.is_binary()) return std::nullopt;
    const auto& bytes = value.get_binary();
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace orvenko
