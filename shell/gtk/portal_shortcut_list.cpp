/*
 * Builds the a(sa{sv}) shortcut list sent to the desktop portal, and reads the list it answers
 * with into a map of trigger descriptions by shortcut id.
 */
#include "shell/gtk/portal_shortcut_list.h"

#include <algorithm>

#include "base/glib/ptr.h"
#include "base/utf8.h"
#include "shell/gtk/accelerator.h"

namespace shell::gtk {

GVariant* portal_shortcut_list(std::span<const ShortcutRequest> shortcuts) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& shortcut : shortcuts) {
        GVariantBuilder details;
        g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
        // An accelerator that yields no trigger leaves the shortcut without a preferred_trigger
        // entry.
        if (auto trigger = xdg_trigger(shortcut.accelerator))
            g_variant_builder_add(&details, "{sv}", "preferred_trigger", g_variant_new_string(trigger->c_str()));
        // Adding the details builder to the list ends it, as the entry's dictionary.
        g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &details);
    }
    return g_variant_builder_end(&list);
}

PortalTriggers read_portal_triggers(GVariant* list) {
    PortalTriggers triggers;
    // A null or ill-typed answer gives an empty map.
    if (!list || !g_variant_is_of_type(list, G_VARIANT_TYPE("a(sa{sv})"))) return triggers;
    const auto entries = std::min<std::size_t>(g_variant_n_children(list), kMaxPortalShortcuts);
    for (std::size_t i = 0; i < entries; ++i) {
        const char* id = nullptr;
        GVariant* raw_details = nullptr;
        g_variant_get_child(list, i, "(&s@a{sv})", &id, &raw_details);
        orvenko::glib::GVariantPtr details(raw_details);
        const char* trigger = "";
        // An entry without trigger_description keeps the empty string, so its shortcut reads as
        // bound without keys.
        g_variant_lookup(details.get(), "trigger_description", "&s", &trigger);
        // GVariant strings are valid UTF-8.
        triggers.emplace(id, orvenko::utf8::first_code_points(trigger, kMaxTriggerCodePoints));
    }
    return triggers;
}

}  // namespace shell::gtk
