#pragma once
// The URL opener: hands an address to the desktop's default handler (browser, mail or phone
// program), never through a shell command, and only when the grants' patterns allow it. UI thread.

#include <string_view>
#include <vector>

#include "base/error.h"

namespace shell::gtk {

class UrlOpener {
public:
    UrlOpener() = default;
    explicit UrlOpener(std::vector<std::string_view> patterns) : m_enabled(true), m_patterns(std::move(patterns)) {}

    bool enabled() const { return m_enabled; }
    // An address outside the patterns fails with Code::UrlNotAllowed, so that callers can tell it
    // from the desktop's failure to open it.
    orvenko::Result<void> open(std::string_view url) const;

private:
    bool m_enabled = false;
    std::vector<std::string_view> m_patterns;
};

}  // namespace shell::gtk
