#pragma once
// Which addresses the URL opener may hand to the system. Any thread.

#include <string_view>
#include <vector>

namespace shell {

// True when `url` matches one of the patterns, each a prefix followed by "*" ("https://*").
// Scheme letters compare without regard to case, as URL schemes do.
bool url_allowed(std::string_view url, const std::vector<std::string_view>& patterns);

}  // namespace shell
