/*
 * Binds global shortcuts through keybinder's X11 key grabs. `add` turns the accelerator into GTK's
 * form, checks it with `gtk_accelerator_parse`, grabs it and passes the result to the outcome
 * callback before returning. Each press handler is boxed on the heap, and the box's address is the
 * grab's user data, which `on_key` casts back and runs. The map keeps each box alive as long as
 * its grab, and the destructor unbinds every key string it holds.
 */
#include "shell/gtk/key_grab_shortcuts.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include "base/fatal.h"
#include "base/log.h"
#include "shell/gtk/accelerator.h"

namespace shell::gtk {

namespace {

// `data` is the address of a boxed handler kept in `m_handlers`; `keys` is the key string that was
// bound.
void on_key(const char* keys, void* data) {
    orvenko::fatal::run_or_end({"callback", "global shortcut"}, [&] {
        orvenko::log::target(orvenko::log::kCoreTarget).debug("shortcut pressed: {}", keys);
        (*static_cast<std::function<void()>*>(data))();
    });
}

}  // namespace

KeyGrabShortcuts::~KeyGrabShortcuts() {
    for (const auto& [keys, handler] : m_handlers) keybinder_unbind_all(keys.c_str());
}

void KeyGrabShortcuts::add(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome) {
    on_outcome(grab(shortcut.accelerator, std::move(on_press)));
}

orvenko::Result<void> KeyGrabShortcuts::grab(const std::string& accelerator, ShortcutPressed on_press) {
    auto keystring = gtk_accelerator(accelerator);
    guint key = 0;
    GdkModifierType mods{};
    if (keystring) gtk_accelerator_parse(keystring->c_str(), &key, &mods);
    // Fails when the accelerator cannot be converted, or when GTK parses it to no key (key 0).
    if (!keystring || key == 0) return orvenko::fail(fmt::format("\"{}\" is not a key combination", accelerator));
    // keybinder is set up once per process, at the first valid combination, and is shared by every
    // instance of this class.
    static const bool initialised = [] {
        keybinder_init();
        // Raw accelerators: "Shift+A" means the A key with Shift, not the character "A".
        keybinder_set_use_cooked_accelerators(FALSE);
        return true;
    }();
    (void)initialised;
    // A second binding of the same keys replaces the first, whose handler is freed below.
    if (m_handlers.contains(*keystring)) keybinder_unbind_all(keystring->c_str());
    auto handler = std::make_unique<std::function<void()>>(std::move(on_press));
    if (!keybinder_bind(keystring->c_str(), on_key, handler.get()))
        return orvenko::fail("the combination is held by another program");
    // Assigning over an existing entry frees the old box only after the new grab holds the new
    // one.
    m_handlers[*keystring] = std::move(handler);
    return {};
}

}  // namespace shell::gtk
