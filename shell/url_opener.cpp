/*
 * Refuses an address unless a launch function exists and a pattern allows it, so a default-built
 * opener refuses every address.
 */
#include "shell/url_opener.h"

#include <fmt/format.h>

#include "shell/url_policy.h"

namespace shell {

orvenko::Result<void> UrlOpener::open(std::string_view url) const {
    if (!m_launch || !url_allowed(url, m_patterns))
        return orvenko::fail(
            fmt::format("URL not allowed by the opener: {} (only mailto:, tel:, http: and https:)", url),
            orvenko::Code::UrlNotAllowed);
    return m_launch(url);
}

}  // namespace shell
