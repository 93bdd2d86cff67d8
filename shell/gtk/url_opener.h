#pragma once
// The URL opener: hands an address to the desktop's default handler (browser, mail or phone
// program), never through a shell command, and only when the grants' patterns allow it. UI thread.

#include <string_view>
#include <vector>

#include "base/error.h"

namespace shell::gtk {

class UrlOpener {
public:
    // The error code of an address outside the patterns, so callers can tell it from a launch failure.
    static constexpr int kNotAllowed = 1;

    UrlOpener() = default;
    explicit UrlOpener(std::vector<std::string_view> patterns) : m_enabled(true), m_patterns(std::move(patterns)) {}

    bool enabled() const { return m_enabled; }
    orvenko::Result<void> open(std::string_view url) const;

private:
    bool m_enabled = false;
    std::vector<std::string_view> m_patterns;
};

}  // namespace shell::gtk
