/*
 * Holds a tray item's bus name and a session-bus connection. Each synchronous call's error becomes
 * a GoogleTest failure, and the test goes on with an empty result. Properties are read with
 * org.freedesktop.DBus.Properties.Get at /StatusNotifierItem. The menu's path is read again from
 * the Menu property before every menu read or click, and those build on read_tray_menu and
 * tray_entry_id.
 */
#pragma once
// What a tray host does with the program's icon on the test's private bus, for GoogleTest cases: reads
// its properties and its dbusmenu menu, and clicks.

#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "base/glib/ptr.h"
#include "tray_host.h"

namespace test_support {

// What a host does with the icon: reads its properties and menu, and clicks.
class TrayIcon {
public:
    explicit TrayIcon(std::string service) : m_service(std::move(service)) {
        // Holds a reference to the session bus, released in the destructor. The connection error
        // is not collected.
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    ~TrayIcon() { g_object_unref(m_bus); }

    orvenko::glib::GVariantPtr call(const char* path, const char* interface, const char* method, GVariant* parameters) {
        GError* error = nullptr;
        orvenko::glib::GVariantPtr reply(g_dbus_connection_call_sync(m_bus, m_service.c_str(), path, interface, method,
                                                                     parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                                                     nullptr, &error));
        // On failure the error is recorded as a test failure, and an empty pointer is returned.
        if (error) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return reply;
    }
    orvenko::glib::GVariantPtr property(const char* name) {
        auto reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        GVariant* value = nullptr;
        // Unpacks the Get reply's variant into a new reference, owned by the returned pointer. The
        // pointer stays empty when the call failed.
        if (reply) g_variant_get(reply.get(), "(v)", &value);
        return orvenko::glib::GVariantPtr(value);
    }
    std::string text_property(const char* name) {
        auto value = property(name);
        // A missing or non-string value gives "".
        return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)
                   ? g_variant_get_string(value.get(), nullptr)
                   : "";
    }
    void item_method(const char* method) {
        // Whichever method is named, its two int32 arguments are fixed at 10 and 10.
        call("/StatusNotifierItem", "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 10, 10));
    }

    std::vector<TrayMenuEntry> menu() {
        std::string error;
        auto entries = read_tray_menu(m_bus, m_service, menu_path(), error);
        if (!entries) ADD_FAILURE() << "GetLayout: " << error;
        return entries.value_or(std::vector<TrayMenuEntry>{});
    }
    void click(const std::string& text) {
        auto id = tray_entry_id(menu(), text);
        if (!id) ADD_FAILURE() << "no menu entry " << text;
        // With no matching entry, the failure is recorded and Event is still sent with id -1.
        call(menu_path().c_str(), "com.canonical.dbusmenu", "Event", tray_click_parameters(id.value_or(-1)));
    }

private:
    std::string menu_path() {
        auto value = property("Menu");
        // Falls back to "/" when Menu cannot be read. g_variant_get_string also accepts an
        // object-path value.
        return value ? g_variant_get_string(value.get(), nullptr) : "/";
    }

    std::string m_service;
    GDBusConnection* m_bus;
};

}  // namespace test_support
