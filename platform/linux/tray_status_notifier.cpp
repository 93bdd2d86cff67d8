// The tray icon as a StatusNotifierItem on the session bus, with its menu exported over dbusmenu.
// The desktop's tray host finds the item through the StatusNotifierWatcher, which may come and go
// (a panel restarting): the item registers again each time a watcher appears.

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>

#include "base/fatal.h"
#include "base/glib/error.h"
#include "base/glib/ptr.h"
#include "platform/tray.h"

namespace platform {

namespace {

using orvenko::glib::adopt;
using orvenko::glib::BusNameOwner;
using orvenko::glib::BusNameWatch;
using orvenko::glib::DBusRegistration;
using orvenko::glib::GErrorPtr;
using orvenko::glib::GObjectPtr;
using orvenko::glib::GVariantPtr;
using orvenko::glib::SignalConnection;
using orvenko::glib::UnregisterObject;

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr int kIconSizes[] = {16, 24, 32, 48, 64};

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Menu labels mark a keyboard mnemonic with '_'; the menu has none, so every '_' is literal.
std::string menu_label(const std::string& text) {
    std::string label;
    for (char c : text) {
        if (c == '_') label += '_';
        label += c;
    }
    return label;
}

// The picture at each size, as the protocol carries it: ARGB32 words in network byte order.
GVariant* icon_pixmaps(std::span<const unsigned char> png) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    auto loader = adopt(gdk_pixbuf_loader_new());
    GdkPixbuf* full = nullptr;
    if (!png.empty() && gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr))
        full = gdk_pixbuf_loader_get_pixbuf(loader.get());
    for (int size : full ? std::span<const int>(kIconSizes) : std::span<const int>()) {
        auto scaled = adopt(gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_HYPER));
        if (!scaled) continue;
        auto with_alpha = adopt(gdk_pixbuf_add_alpha(scaled.get(), FALSE, 0, 0, 0));
        const guchar* pixels = gdk_pixbuf_read_pixels(with_alpha.get());
        int stride = gdk_pixbuf_get_rowstride(with_alpha.get());
        std::vector<guchar> argb;
        argb.reserve(std::size_t(size) * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const guchar* rgba = pixels + y * stride + x * 4;
                argb.insert(argb.end(), {rgba[3], rgba[0], rgba[1], rgba[2]});
            }
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&pixmaps, "(ii@ay)", size, size, bytes);
    }
    return g_variant_ref_sink(g_variant_builder_end(&pixmaps));
}

struct MenuEntry {
    TrayEntry entry;
    GObjectPtr<DbusmenuMenuitem> item;
    SignalConnection activated;
};

class StatusNotifierTray final : public Tray {
public:
    StatusNotifierTray(GObjectPtr<GDBusConnection> bus, TraySpec spec)
        : m_bus(std::move(bus)), m_spec(std::move(spec)), m_cancel(adopt(g_cancellable_new())) {
        m_pixmaps.reset(icon_pixmaps(m_spec.icon_png));
        m_service = fmt::format("org.kde.StatusNotifierItem-{}-1", getpid());
    }

    ~StatusNotifierTray() override {
        g_cancellable_cancel(m_cancel.get());
        m_watch.reset();
        m_name.reset();
        m_registration.reset();
        m_entries.clear();
        m_server.reset();
    }

    // Without a session bus there is no tray host either: the menu is kept for its check marks.
    orvenko::Result<void> start(const std::string& no_bus) {
        build_menu();
        if (!m_bus) {
            unhosted(no_bus);
            return {};
        }
        m_server = adopt(dbusmenu_server_new(kMenuPath));
        dbusmenu_server_set_root(m_server.get(), m_root.get());

        GError* raw = nullptr;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &raw);
        if (node == nullptr) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get()));
        static const GDBusInterfaceVTable vtable{
            &StatusNotifierTray::on_method, &StatusNotifierTray::on_get_property, nullptr, {}};
        guint id = g_dbus_connection_register_object(m_bus.get(), kItemPath, node->interfaces[0], &vtable, this,
                                                     nullptr, &raw);
        g_dbus_node_info_unref(node);
        if (id == 0) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get(), "cannot export the tray icon"));
        m_registration = DBusRegistration(id, UnregisterObject{orvenko::glib::retain(m_bus.get())});

        m_name = BusNameOwner(g_bus_own_name_on_connection(
            m_bus.get(), m_service.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            [](GDBusConnection*, const gchar*, gpointer self) {
                orvenko::fatal::run_or_end({"callback", "tray name owned"}, [self] {
                    static_cast<StatusNotifierTray*>(self)->m_name_owned = true;
                    static_cast<StatusNotifierTray*>(self)->register_with_watcher();
                });
            },
            [](GDBusConnection*, const gchar* name, gpointer self) {
                orvenko::fatal::run_or_end({"callback", "tray name lost"}, [&] {
                    static_cast<StatusNotifierTray*>(self)->unhosted(fmt::format("the bus name {} is taken", name));
                });
            },
            this, nullptr));
        m_watch = BusNameWatch(g_bus_watch_name_on_connection(
            m_bus.get(), kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
                orvenko::fatal::run_or_end({"callback", "tray watcher appeared"}, [self] {
                    static_cast<StatusNotifierTray*>(self)->m_watcher_present = true;
                    static_cast<StatusNotifierTray*>(self)->register_with_watcher();
                });
            },
            [](GDBusConnection*, const gchar*, gpointer self) {
                orvenko::fatal::run_or_end({"callback", "tray watcher vanished"}, [self] {
                    auto* tray = static_cast<StatusNotifierTray*>(self);
                    tray->m_watcher_present = false;
                    tray->unhosted("no tray host (StatusNotifierWatcher) is on the session bus");
                });
            },
            this, nullptr));
        return {};
    }

    orvenko::Result<bool> checked(std::string_view id) const override {
        auto* entry = find_check(id);
        if (entry == nullptr) return orvenko::fail(fmt::format("the tray menu has no check item {}", id));
        return dbusmenu_menuitem_property_get_int(entry->item.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_STATE) ==
               DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED;
    }

    orvenko::Result<void> set_checked(std::string_view id, bool checked) override {
        auto* entry = find_check(id);
        if (entry == nullptr) return orvenko::fail(fmt::format("the tray menu has no check item {}", id));
        set_mark(*entry, checked);
        return {};
    }

private:
    const MenuEntry* find_check(std::string_view id) const {
        auto it = std::ranges::find_if(
            m_entries, [id](const MenuEntry& e) { return e.entry.kind == TrayEntryKind::Check && e.entry.id == id; });
        return it == m_entries.end() ? nullptr : &*it;
    }
    static void set_mark(const MenuEntry& entry, bool checked) {
        dbusmenu_menuitem_property_set_int(
            entry.item.get(), DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
            checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
    }

    void build_menu() {
        auto root = adopt(dbusmenu_menuitem_new_with_id(0));
        m_entries.reserve(m_spec.menu.size());
        int next_id = 1;
        for (const auto& entry : m_spec.menu) {
            auto& added = m_entries.emplace_back(MenuEntry{entry, adopt(dbusmenu_menuitem_new_with_id(next_id++)), {}});
            DbusmenuMenuitem* item = added.item.get();
            if (entry.kind == TrayEntryKind::Separator) {
                dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
            } else {
                dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, menu_label(entry.text).c_str());
                if (entry.kind == TrayEntryKind::Check) {
                    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                                   DBUSMENU_MENUITEM_TOGGLE_CHECK);
                    set_mark(added, entry.checked);
                }
            }
            dbusmenu_menuitem_child_append(root.get(), item);
        }
        // Connected once the list no longer moves, since each handler holds its entry's place.
        for (std::size_t index = 0; index < m_entries.size(); ++index) {
            if (m_entries[index].entry.kind == TrayEntryKind::Separator) continue;
            m_entries[index].activated =
                orvenko::glib::connect_signal(m_entries[index].item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                              &StatusNotifierTray::on_item_activated, this);
        }
        m_root = std::move(root);
    }

    static void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
        orvenko::fatal::run_or_end({"callback", "tray menu item"},
                                   [&] { static_cast<StatusNotifierTray*>(data)->item_activated(item); });
    }

    void item_activated(DbusmenuMenuitem* item) {
        auto it = std::ranges::find_if(m_entries, [item](const MenuEntry& e) { return e.item.get() == item; });
        if (it == m_entries.end()) return;
        // A check item changes its mark when chosen, before anyone hears of it.
        if (it->entry.kind == TrayEntryKind::Check) {
            bool was = dbusmenu_menuitem_property_get_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE) ==
                       DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED;
            set_mark(*it, !was);
        }
        std::string id = it->entry.id;
        if (m_spec.on_menu) m_spec.on_menu(*this, id);
    }

    void register_with_watcher() {
        if (!m_name_owned || !m_watcher_present) return;
        g_dbus_connection_call(
            m_bus.get(), kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
            g_variant_new("(s)", m_service.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, m_cancel.get(),
            [](GObject* bus, GAsyncResult* result, gpointer data) {
                orvenko::fatal::run_or_end({"callback", "tray registration answer"}, [&] {
                    GError* raw = nullptr;
                    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
                    GErrorPtr error(raw);
                    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
                    auto* self = static_cast<StatusNotifierTray*>(data);
                    if (error)
                        self->unhosted(fmt::format("the tray host refused the icon: {}", error->message));
                    else
                        self->check_host();
                });
            },
            this);
    }

    // A watcher without a host shows nothing.
    void check_host() {
        g_dbus_connection_call(
            m_bus.get(), kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, -1, m_cancel.get(),
            [](GObject* bus, GAsyncResult* result, gpointer data) {
                orvenko::fatal::run_or_end({"callback", "tray host answer"}, [&] {
                    GError* raw = nullptr;
                    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
                    GErrorPtr error(raw);
                    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) || !reply) return;
                    GVariant* value = nullptr;
                    g_variant_get(reply.get(), "(v)", &value);
                    GVariantPtr held(value);
                    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(value))
                        static_cast<StatusNotifierTray*>(data)->unhosted(
                            "the tray watcher has no host to show the icon");
                });
            },
            this);
    }

    void unhosted(const std::string& why) {
        if (m_spec.on_unhosted) m_spec.on_unhosted(why);
    }

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                          GDBusMethodInvocation* invocation, gpointer data) {
        orvenko::fatal::run_or_end({"callback", "tray icon method"},
                                   [&] { static_cast<StatusNotifierTray*>(data)->method_called(method, invocation); });
    }

    void method_called(const gchar* method, GDBusMethodInvocation* invocation) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The host shows the menu itself on the secondary button; the item only hears of clicks.
        std::optional<TrayButton> button;
        if (std::strcmp(method, "Activate") == 0)
            button = TrayButton::Left;
        else if (std::strcmp(method, "SecondaryActivate") == 0)
            button = TrayButton::Middle;
        else if (std::strcmp(method, "ContextMenu") == 0)
            button = TrayButton::Right;
        if (button && m_spec.on_icon) m_spec.on_icon(TrayIconEvent{*button, TrayButtonState::Up});
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                     GError** error, gpointer data) {
        return orvenko::fatal::run_or_end({"callback", "tray icon property"}, [&] {
            return static_cast<StatusNotifierTray*>(data)->property_value(name, error);
        });
    }

    GVariant* property_value(const gchar* name, GError** error) const {
        const auto is = [name](const char* property) { return std::strcmp(name, property) == 0; };
        const auto no_pixmaps = [] { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); };
        if (is("Category")) return g_variant_new_string("ApplicationStatus");
        if (is("Id")) return g_variant_new_string(m_spec.id.c_str());
        if (is("Title")) return g_variant_new_string(m_spec.tooltip.c_str());
        if (is("Status")) return g_variant_new_string("Active");
        if (is("WindowId")) return g_variant_new_int32(0);
        if (is("IconName")) return g_variant_new_string(m_spec.icon_name.c_str());
        if (is("IconPixmap")) return g_variant_ref(m_pixmaps.get());
        if (is("IconThemePath") || is("OverlayIconName") || is("AttentionIconName") || is("AttentionMovieName"))
            return g_variant_new_string("");
        if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return no_pixmaps();
        if (is("ToolTip"))
            return g_variant_new("(s@a(iiay)ss)", m_spec.icon_name.c_str(), no_pixmaps(), m_spec.tooltip.c_str(), "");
        if (is("ItemIsMenu")) return g_variant_new_boolean(FALSE);
        if (is("Menu")) return g_variant_new_object_path(kMenuPath);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return nullptr;
    }

    GObjectPtr<GDBusConnection> m_bus;
    TraySpec m_spec;
    GObjectPtr<GCancellable> m_cancel;
    GVariantPtr m_pixmaps;
    std::string m_service;
    GObjectPtr<DbusmenuMenuitem> m_root;
    std::vector<MenuEntry> m_entries;
    GObjectPtr<DbusmenuServer> m_server;
    DBusRegistration m_registration;
    BusNameOwner m_name;
    BusNameWatch m_watch;
    bool m_name_owned = false;
    bool m_watcher_present = false;
};

}  // namespace

orvenko::Result<std::unique_ptr<Tray>> make_tray(TraySpec spec) {
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    std::string no_bus = bus ? "" : "no session bus: " + orvenko::glib_error(GErrorPtr(raw).get()).message;
    auto tray = std::make_unique<StatusNotifierTray>(std::move(bus), std::move(spec));
    if (auto started = tray->start(no_bus); !started) return orvenko::fail(started.error());
    return tray;
}

}  // namespace platform
