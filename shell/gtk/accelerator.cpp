/*
 * Translates accelerator text such as "CmdOrCtrl+Shift+A" into GTK's bracketed form and into the
 * portal's trigger text, and compares it with what a desktop shows the user. Both xdg_trigger and
 * same_trigger go through gtk_accelerator and then GTK's parser, so a combination is a lower-cased
 * keyval plus a modifier mask. Modifier words match case-insensitively. A described trigger is
 * split on "+" by words(), and its key is resolved by key_named.
 */
#include "shell/gtk/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "base/utf8.h"

namespace shell::gtk {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Only ASCII letters change; the cast to unsigned char keeps bytes above 127 from reaching
    // tolower as negative values.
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

struct Combination {
    guint key = 0;
    GdkModifierType modifiers{};
};

std::optional<Combination> combination(std::string_view accelerator) {
    auto gtk = gtk_accelerator(accelerator);
    if (!gtk) return std::nullopt;
    Combination parsed;
    gtk_accelerator_parse(gtk->c_str(), &parsed.key, &parsed.modifiers);
    // gtk_accelerator_parse leaves the key at 0 for text it cannot read, which is how an unknown
    // key name is refused.
    if (parsed.key == 0) return std::nullopt;
    parsed.key = gdk_keyval_to_lower(parsed.key);
    return parsed;
}

// The modifiers of the XDG shortcuts notation, in its order.
constexpr std::array<std::pair<GdkModifierType, std::string_view>, 4> kXdgModifiers{{
    {GDK_CONTROL_MASK, "CTRL"},
    {GDK_MOD1_MASK, "ALT"},
    {GDK_SHIFT_MASK, "SHIFT"},
    {GDK_SUPER_MASK, "LOGO"},
}};

// What desktops call the modifiers when they describe a trigger to the user.
std::optional<GdkModifierType> described_modifier(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, GdkModifierType>, 10> names{{
        {"ctrl", GDK_CONTROL_MASK},
        {"control", GDK_CONTROL_MASK},
        {"primary", GDK_CONTROL_MASK},
        {"shift", GDK_SHIFT_MASK},
        {"alt", GDK_MOD1_MASK},
        {"super", GDK_SUPER_MASK},
        {"logo", GDK_SUPER_MASK},
        {"meta", GDK_SUPER_MASK},
        {"win", GDK_SUPER_MASK},
        {"windows", GDK_SUPER_MASK},
    }};
    auto key = lower(word);
    for (auto [name, mask] : names)
        if (name == key) return mask;
    return std::nullopt;
}

// "Ctrl+Shift+A": the words between the "+" signs, the last one the key, which is "+" itself when
// the text ends in one.
std::vector<std::string_view> words(std::string_view description) {
    std::vector<std::string_view> found;
    // For "Ctrl++" both trailing signs go, leaving "Ctrl", and "+" is added back as the key:
    // {"Ctrl", "+"}. For "+" alone the result is {"+"}.
    const bool plus_key = description.ends_with('+');
    if (plus_key) {
        description.remove_suffix(1);
        if (description.ends_with('+')) description.remove_suffix(1);
    }
    while (!description.empty()) {
        auto plus = description.find('+');
        found.push_back(orvenko::utf8::trim_white_space(description.substr(0, plus)));
        if (plus == std::string_view::npos) break;
        description.remove_prefix(plus + 1);
    }
    if (plus_key) found.push_back("+");
    return found;
}

guint key_named(std::string_view name) {
    if (name == "+") return GDK_KEY_plus;
    guint key = gdk_keyval_from_name(std::string(name).c_str());
    // The lower-case spelling is a second try. An unknown name gives 0, which never equals an
    // asked key, since combination refuses key 0.
    if (key == GDK_KEY_VoidSymbol) key = gdk_keyval_from_name(lower(name).c_str());
    return key == GDK_KEY_VoidSymbol ? 0 : gdk_keyval_to_lower(key);
}

}  // namespace

std::optional<std::string> xdg_trigger(std::string_view accelerator) {
    auto parsed = combination(accelerator);
    if (!parsed) return std::nullopt;
    const char* key = gdk_keyval_name(parsed->key);
    if (key == nullptr) return std::nullopt;
    std::string trigger;
    // Modifiers come out in kXdgModifiers order whatever the input order: "Shift+Ctrl+A" gives
    // "CTRL+SHIFT+a", the key name being that of the lowered keyval.
    for (auto [mask, name] : kXdgModifiers)
        if (parsed->modifiers & mask) trigger.append(name).append("+");
    return trigger + key;
}

bool same_trigger(std::string_view accelerator, std::string_view description) {
    auto asked = combination(accelerator);
    if (!asked) return false;
    description = orvenko::utf8::trim_white_space(description);
    if (description.starts_with("<")) {
        Combination described;
        gtk_accelerator_parse(std::string(description).c_str(), &described.key, &described.modifiers);
        return described.key != 0 && gdk_keyval_to_lower(described.key) == asked->key &&
               described.modifiers == asked->modifiers;
    }
    auto parts = words(description);
    if (parts.empty() || key_named(parts.back()) != asked->key) return false;
    parts.pop_back();
    // Names that described_modifier does not know are skipped, so only the count and the known
    // names must agree. With Ctrl+Shift asked, "Strg+Shift+A" passes and "Alt+Shift+A" fails.
    int asked_count = 0;
    for (auto [mask, name] : kXdgModifiers)
        if (asked->modifiers & mask) ++asked_count;
    if (static_cast<int>(parts.size()) != asked_count) return false;
    for (auto part : parts)
        if (auto mask = described_modifier(part); mask && !(asked->modifiers & *mask)) return false;
    return true;
}

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
    std::string out;
    // A "+" right after a separator, or alone, is the plus key itself; "Shift+" names no key.
    while (accelerator != "+") {
        auto plus = accelerator.find('+');
        if (plus == std::string_view::npos) break;
        // Every word before a "+" must be a modifier, so "Ctrl+Foo+A" is refused here.
        auto gtk = modifier(accelerator.substr(0, plus));
        if (!gtk) return std::nullopt;
        out += *gtk;
        accelerator.remove_prefix(plus + 1);
    }
    // The last word must not itself be a modifier: "Ctrl+Shift" gives none, while "Ctrl++" leaves
    // "+" and becomes "<Control>plus".
    if (accelerator.empty() || modifier(accelerator)) return std::nullopt;
    // GTK knows the plus key only by its key name.
    out += accelerator == "+" ? std::string_view("plus") : accelerator;
    return out;
}

}  // namespace shell::gtk
