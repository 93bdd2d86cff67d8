#pragma once
// Reading JSON text that comes from outside the program (web answers, page messages, files). The
// text is measured before a tree is built: text larger than the limit or nested deeper than it is
// refused, so no code that later walks or writes the tree recurses deeper than the limit.

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/json_text.h"

namespace orvenko {

struct JsonLimits {
    std::size_t max_bytes;
    std::size_t max_depth;
};

enum class LargeIntegers {
    // As ECMAScript reads them: an integer beyond the 64-bit range becomes a floating-point number.
    AsNumbers,
    // Kept as their literal text, so that a reader of arguments can tell "too large" from "a fraction".
    AsLiterals,
};

Result<Json> read_json(std::string_view text, const JsonLimits& limits, LargeIntegers large = LargeIntegers::AsNumbers);

// The literal text of an integer that read_json kept with LargeIntegers::AsLiterals.
std::optional<std::string_view> oversized_integer(const Json& value);

}  // namespace orvenko
