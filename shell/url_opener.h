#pragma once
// The URL opener: hands an address to the desktop's default handler (browser, mail or phone
// program), never through a shell command, and only when the grants' patterns allow it. The
// launch itself is the backend's. UI thread.

#include <functional>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace shell {

class UrlOpener {
public:
    using Launch = std::function<orvenko::Result<void>(std::string_view url)>;

    // An opener the builder did not ask for: it refuses every address.
    UrlOpener() = default;
    UrlOpener(std::vector<std::string_view> patterns, Launch launch)
        : m_patterns(std::move(patterns)), m_launch(std::move(launch)) {}

    // An address outside the patterns fails with Code::UrlNotAllowed, so that callers can tell it
    // from the desktop's failure to open it.
    orvenko::Result<void> open(std::string_view url) const;

private:
    std::vector<std::string_view> m_patterns;
    Launch m_launch;
};

}  // namespace shell
