/*
 * RecordingWatcher serves the watcher's interface. For each RegisterStatusNotifierItem it stores
 * the given name under m_mutex and then calls the test's callback. read_tray_menu calls the menu's
 * GetLayout synchronously and flattens the root's direct children into TrayMenuEntry text.
 * tray_entry_id searches that text by label, and tray_click_parameters builds the arguments of the
 * Event call that follows.
 */
#include "tray_host.h"

#include "base/glib/ptr.h"

namespace test_support {

namespace {

constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  </interface>
</node>)xml";

using Variant = orvenko::glib::GVariantPtr;

}  // namespace

RecordingWatcher::RecordingWatcher(std::function<void(const std::string&)> on_register)
    : m_on_register(std::move(on_register)),
      m_service(
          "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kWatcherXml,
          [this](const std::string& method, GVariant* parameters, GError**) { return answer(method, parameters); }) {}

std::vector<std::string> RecordingWatcher::items() {
    std::scoped_lock lock(m_mutex);
    return m_items;
}

GVariant* RecordingWatcher::answer(const std::string& method, GVariant* parameters) {
    if (method != "RegisterStatusNotifierItem") return nullptr;
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    {
        std::scoped_lock lock(m_mutex);
        m_items.emplace_back(service);
    }
    // The callback runs after the lock is released, so it may call items() without deadlocking.
    if (m_on_register) m_on_register(service);
    return nullptr;
}

void PrintTo(const TrayMenuEntry& entry, std::ostream* out) { *out << entry.id << ":" << entry.text; }

std::optional<std::vector<TrayMenuEntry>> read_tray_menu(GDBusConnection* bus, const std::string& service,
                                                         const std::string& path, std::string& error) {
    GError* raw = nullptr;
    // GetLayout(0, -1, []) asks for the root item at every depth with all properties, and waits
    // for at most 5000 ms.
    Variant reply(g_dbus_connection_call_sync(bus, service.c_str(), path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw));
    if (!reply) {
        error = raw ? raw->message : "no reply";
        if (raw) g_error_free(raw);
        return std::nullopt;
    }
    std::vector<TrayMenuEntry> entries;
    // The reply is (u(ia{sv}av)): child 1 is the root layout, and child 2 of that is the array of
    // its children, each wrapped in a variant.
    Variant root(g_variant_get_child_value(reply.get(), 1));
    Variant children(g_variant_get_child_value(root.get(), 2));
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        Variant boxed(g_variant_get_child_value(children.get(), i));
        Variant child(g_variant_get_variant(boxed.get()));
        gint32 id = 0;
        g_variant_get_child(child.get(), 0, "i", &id);
        Variant properties(g_variant_get_child_value(child.get(), 1));
        const char* type = nullptr;
        // A missing label reads as "". A missing type or toggle stays null, which g_strcmp0
        // compares without fault.
        const char* label = "";
        const char* toggle = nullptr;
        gint32 state = 0;
        g_variant_lookup(properties.get(), "type", "&s", &type);
        g_variant_lookup(properties.get(), "label", "&s", &label);
        g_variant_lookup(properties.get(), "toggle-type", "&s", &toggle);
        g_variant_lookup(properties.get(), "toggle-state", "i", &state);
        std::string text = label;
        // A separator's text is "---". A checkmark item whose toggle-state is 1 reads "[x] Mute";
        // with any other or missing state it reads "[ ] Mute".
        if (g_strcmp0(type, "separator") == 0) text = "---";
        if (g_strcmp0(toggle, "checkmark") == 0) text = (state == 1 ? "[x] " : "[ ] ") + text;
        entries.push_back({id, text});
    }
    return entries;
}

std::optional<int> tray_entry_id(const std::vector<TrayMenuEntry>& entries, const std::string& label) {
    for (const auto& entry : entries) {
        // Returns the first entry whose text equals `label` exactly, or whose text after a
        // 4-character check mark does. "Mute" therefore finds "[x] Mute".
        const bool check_item = entry.text.starts_with("[x] ") || entry.text.starts_with("[ ] ");
        if (entry.text == label || (check_item && entry.text.substr(4) == label)) return entry.id;
    }
    return std::nullopt;
}

// The Event arguments are the id, "clicked", an int32 0 as data, and a timestamp of 0.
GVariant* tray_click_parameters(int id) { return g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u); }

}  // namespace test_support
