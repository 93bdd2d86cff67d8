#include "link_registry.h"

namespace pavlune::service {

std::expected<LinkState, LinkGone> LinkRegistry::sync(const std::string& token, std::size_t items) {
    std::lock_guard lock(m_mutex);
    auto& entry = m_tokens[token];
    if (entry.gone) return std::unexpected(LinkGone{});
    entry.state.items = items;
    return entry.state;
}

bool LinkRegistry::browser_connected(const std::string& token) const {
    std::lock_guard lock(m_mutex);
    auto it = m_tokens.find(token);
    return it != m_tokens.end() && !it->second.gone && it->second.state.browser;
}

void LinkRegistry::connect_browser(const std::string& token) {
    std::lock_guard lock(m_mutex);
    auto& entry = m_tokens[token];
    // Opening the link page again revives a token: that is a fresh link.
    entry.gone = false;
    entry.state.browser = true;
}

void LinkRegistry::unlink(const std::string& token) {
    std::lock_guard lock(m_mutex);
    m_tokens[token] = Entry{.state = {}, .gone = true};
}

}  // namespace pavlune::service
