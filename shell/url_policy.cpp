/*
 * Matches a URL against allow patterns. A pattern without a trailing "*" must equal the URL
 * exactly. A pattern with one is a case-insensitive prefix.
 */
#include "shell/url_policy.h"

#include <algorithm>
#include <cctype>

namespace shell {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

bool url_allowed(std::string_view url, const std::vector<std::string_view>& patterns) {
    return std::ranges::any_of(patterns, [url](std::string_view pattern) {
        if (!pattern.ends_with('*')) return url == pattern;
        pattern.remove_suffix(1);
        return starts_with_ignoring_case(url, pattern) && url.size() > pattern.size();
    });
}

}  // namespace shell
