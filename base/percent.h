#pragma once
// Percent-decoding of URL parts. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace orvenko {

// A path: every "%" must start two hexadecimal digits, else there is no result.
std::optional<std::string> percent_decode(std::string_view text);

// A query-string component as browsers send it: "+" is a space, and an escape that is not one
// stays as it is.
std::string form_decode(std::string_view text);

}  // namespace orvenko
