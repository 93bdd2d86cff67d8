#include "link_registry.hpp"

namespace pavlune::service {

std::expected<LinkState, LinkGone> LinkRegistry::sync(const std::string& token, std::size_t items) {
  std::lock_guard lock(mutex_);
  auto& entry = tokens_[token];
  if (entry.gone) return std::unexpected(LinkGone{});
  entry.state.items = items;
  return entry.state;
}

bool LinkRegistry::browser_connected(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(token);
  return it != tokens_.end() && !it->second.gone && it->second.state.browser;
}

void LinkRegistry::connect_browser(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto& entry = tokens_[token];
  // Opening the link page again revives a token: that is a fresh link.
  entry.gone = false;
  entry.state.browser = true;
}

void LinkRegistry::unlink(const std::string& token) {
  std::lock_guard lock(mutex_);
  tokens_[token] = Entry{.state = {}, .gone = true};
}

}  // namespace pavlune::service
