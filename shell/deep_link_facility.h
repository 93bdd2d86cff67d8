#pragma once
// The deep-link facility: a link of one of the program's own schemes, given as the only argument
// of a command line (the program's own or a later launch's), becomes the current link and is
// announced to the facility's listeners as "deep-link://new-url" with a JSON array holding the link
// in the normalised form of a standard URL parser. UI thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The link in normalised form when it parses as a URL whose scheme is one of `schemes`.
std::optional<std::string> parse_deep_link(std::string_view text, const std::vector<std::string_view>& schemes);

class DeepLinkFacility {
public:
    using Listener = std::function<void(const std::string& payload_json)>;

    explicit DeepLinkFacility(std::vector<std::string_view> schemes) : m_schemes(std::move(schemes)) {}

    // Looks only at a list of exactly two arguments: the program path and one more.
    void take_arguments(const std::vector<std::string>& args);
    // Listeners hear each later link, within the call that takes it.
    void listen(Listener listener) { m_listeners.push_back(std::move(listener)); }
    const std::optional<std::string>& current() const { return m_current; }

private:
    std::vector<std::string_view> m_schemes;
    std::optional<std::string> m_current;
    std::vector<Listener> m_listeners;
};

}  // namespace shell
