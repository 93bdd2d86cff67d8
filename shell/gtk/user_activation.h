#pragma once
// What lets a window that the user summoned from another program take the keyboard. A Wayland
// compositor gives the focus only to a window that shows an activation token from whoever saw the
// user act (the desktop portal, for a global shortcut); elsewhere the time of the act serves. The
// shortcut facility puts the act on record while the shortcut's handler runs, and the window that
// the handler presents takes it. UI thread.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace shell::gtk {

struct UserActivation {
    // Empty when the desktop gave none.
    std::string token;
    // The time of the act, in the display server's milliseconds.
    std::uint32_t timestamp = 0;
};

// Whether a token from the desktop can be handed to the compositor: a short printable string. A
// Wayland message holds at most 4 KiB, and one longer than that ends the connection, and with it
// the program; real tokens are a few dozen characters.
inline constexpr std::size_t kMaxActivationToken = 256;
inline bool usable_activation_token(std::string_view token) {
    return !token.empty() && token.size() <= kMaxActivationToken &&
           std::ranges::all_of(token, [](char c) { return c >= 0x20 && c <= 0x7e; });
}

class UserActivations {
public:
    // Keeps `act` on record for as long as it lives.
    class [[nodiscard]] Scope {
    public:
        explicit Scope(UserActivations& activations) : m_activations(activations) {}
        ~Scope() { m_activations.m_current.reset(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        UserActivations& m_activations;
    };

    Scope during(UserActivation act) {
        m_current = std::move(act);
        return Scope(*this);
    }

    // The act on record, once: a token serves one window only.
    std::optional<UserActivation> take() { return std::exchange(m_current, std::nullopt); }

private:
    std::optional<UserActivation> m_current;
};

}  // namespace shell::gtk
