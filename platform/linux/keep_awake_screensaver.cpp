// Keep-awake through the session's org.freedesktop.ScreenSaver service: Inhibit returns a cookie
// that UnInhibit hands back. The service also drops the request if our bus connection closes.

#include "platform/keep_awake.h"

#include <gio/gio.h>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

class ScreenSaverInhibit final : public AwakeRequest {
public:
    ScreenSaverInhibit(GDBusConnection* bus, guint32 cookie) : m_bus(bus), m_cookie(cookie) {}
    ~ScreenSaverInhibit() override {
        GVariant* reply = g_dbus_connection_call_sync(m_bus, kService, kPath, kInterface, "UnInhibit",
                                                      g_variant_new("(u)", m_cookie), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        g_object_unref(m_bus);
    }

private:
    GDBusConnection* m_bus;
    guint32 m_cookie;
};

class NothingHeld final : public AwakeRequest {};

}  // namespace

std::unique_ptr<AwakeRequest> hold_awake(std::string_view application, std::string_view reason) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return std::make_unique<NothingHeld>();
    std::string app(application), why(reason);
    GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kInterface, "Inhibit",
                                                  g_variant_new("(ss)", app.c_str(), why.c_str()),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  nullptr);
    if (reply == nullptr) {
        g_object_unref(bus);
        return std::make_unique<NothingHeld>();
    }
    guint32 cookie = 0;
    g_variant_get(reply, "(u)", &cookie);
    g_variant_unref(reply);
    return std::make_unique<ScreenSaverInhibit>(bus, cookie);
}

}  // namespace platform
