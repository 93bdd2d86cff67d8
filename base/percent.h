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

// As ECMAScript's encodeURIComponent encodes it: letters, digits and - _ . ! ~ * ' ( ) stay, every
// other byte of the UTF-8 text is written as %XX, so the result is one path segment or query value.
std::string encode_uri_component(std::string_view text);

}  // namespace orvenko
