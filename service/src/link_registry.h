#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <mutex>
#include <string>

namespace pavlune::service {

struct LinkGone {};

struct LinkState {
    bool browser = false;  // the browser side has opened /link for the token
    std::size_t items = 0;
};

// Browser-link tokens as the extension's back end would track them. An
// unlinked token is remembered as gone so a stale client learns it (410).
class LinkRegistry {
public:
    std::expected<LinkState, LinkGone> sync(const std::string& token, std::size_t items);
    bool browser_connected(const std::string& token) const;
    void connect_browser(const std::string& token);
    void unlink(const std::string& token);

private:
    struct Entry {
        LinkState state;
        bool gone = false;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_tokens;
};

}  // namespace pavlune::service
