#include "shell/gtk/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace shell::gtk {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<std::string_view> modifier(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> modifiers{{
        {"cmdorctrl", "<Control>"},
        {"commandorcontrol", "<Control>"},
        {"ctrl", "<Control>"},
        {"control", "<Control>"},
        {"shift", "<Shift>"},
        {"alt", "<Alt>"},
        {"option", "<Alt>"},
        {"super", "<Super>"},
        {"meta", "<Super>"},
        {"cmd", "<Super>"},
    }};
    auto key = lower(word);
    for (auto [name, gtk] : modifiers)
        if (name == key) return gtk;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
    std::string out;
    // A "+" right after a separator, or alone, is the plus key itself; "Shift+" names no key.
    while (accelerator != "+") {
        auto plus = accelerator.find('+');
        if (plus == std::string_view::npos) break;
        auto gtk = modifier(accelerator.substr(0, plus));
        if (!gtk) return std::nullopt;
        out += *gtk;
        accelerator.remove_prefix(plus + 1);
    }
    if (accelerator.empty() || modifier(accelerator)) return std::nullopt;
    // GTK knows the plus key only by its key name.
    out += accelerator == "+" ? std::string_view("plus") : accelerator;
    return out;
}

}  // namespace shell::gtk
