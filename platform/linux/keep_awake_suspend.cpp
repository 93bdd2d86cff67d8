// Holding off idle suspend. Where the desktop portal is on the session bus it takes the request
// (its Inhibit, for suspend and idle), so that the desktop, which decides when an idle session
// suspends, hears of it; without a portal, logind's "idle" inhibitor on the system bus does, which
// holds for as long as the file descriptor it hands out stays open. Both peers also drop the
// request when the program's connection or descriptor goes with the process.

#include <unistd.h>

#include <string>

#include <fmt/format.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "base/glib_error.h"
#include "base/glib_ptr.h"
#include "platform/keep_awake.h"
#include "platform/linux/portal.h"

namespace platform {

namespace {

using orvenko::glib::GErrorPtr;
using orvenko::glib::GObjectPtr;
using orvenko::glib::GVariantPtr;

using linux_desktop::kPortal;
using linux_desktop::kPortalPath;
using linux_desktop::kPortalRequest;

constexpr const char* kPortalInhibit = "org.freedesktop.portal.Inhibit";
// The portal's flags: suspend and idle.
constexpr guint32 kSuspendAndIdle = 4 | 8;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

constexpr int kCallTimeoutMs = 5000;

GVariantPtr call(GDBusConnection* bus, const char* service, const char* path, const char* interface, const char* method,
                 GVariant* parameters, const GVariantType* answer, GError** error) {
    return GVariantPtr(g_dbus_connection_call_sync(bus, service, path, interface, method, parameters, answer,
                                                   G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error));
}

// Running now, or started by the bus on the first call.
bool on_the_bus(GDBusConnection* bus, const char* name) {
    GVariantPtr owned = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), nullptr);
    gboolean has_owner = FALSE;
    if (owned) g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
    GVariantPtr startable = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), nullptr);
    if (!startable) return false;
    GVariantPtr names(g_variant_get_child_value(startable.get(), 0));
    for (gsize i = 0; i < g_variant_n_children(names.get()); ++i) {
        GVariantPtr each(g_variant_get_child_value(names.get(), i));
        if (g_strcmp0(g_variant_get_string(each.get(), nullptr), name) == 0) return true;
    }
    return false;
}

class PortalInhibit final : public AwakeRequest {
public:
    PortalInhibit(GObjectPtr<GDBusConnection> bus, std::string handle)
        : m_bus(std::move(bus)), m_handle(std::move(handle)) {}
    ~PortalInhibit() override {
        (void)call(m_bus.get(), kPortal, m_handle.c_str(), kPortalRequest, "Close", nullptr, nullptr, nullptr);
    }

private:
    GObjectPtr<GDBusConnection> m_bus;
    std::string m_handle;
};

class LogindInhibit final : public AwakeRequest {
public:
    explicit LogindInhibit(int fd) : m_fd(fd) {}
    ~LogindInhibit() override { close(m_fd); }

private:
    int m_fd;
};

orvenko::Result<std::unique_ptr<AwakeRequest>> portal_inhibit(GObjectPtr<GDBusConnection> bus,
                                                              std::string_view reason) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(linux_desktop::portal_token("keep_awake").c_str()));
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(std::string(reason).c_str()));
    GError* raw = nullptr;
    GVariantPtr handle = call(bus.get(), kPortal, kPortalPath, kPortalInhibit, "Inhibit",
                              g_variant_new("(su@a{sv})", "", kSuspendAndIdle, g_variant_builder_end(&options)),
                              G_VARIANT_TYPE("(o)"), &raw);
    if (!handle) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get(), "the desktop portal refused"));
    const gchar* path = nullptr;
    g_variant_get(handle.get(), "(&o)", &path);
    return std::make_unique<PortalInhibit>(std::move(bus), path);
}

orvenko::Result<std::unique_ptr<AwakeRequest>> logind_inhibit(std::string_view application, std::string_view reason) {
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw));
    if (!bus) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get(), "no system bus"));
    GUnixFDList* raw_fds = nullptr;
    GVariantPtr answer(g_dbus_connection_call_with_unix_fd_list_sync(
        bus.get(), kLogind, kLogindPath, kLogindManager, "Inhibit",
        g_variant_new("(ssss)", "idle", std::string(application).c_str(), std::string(reason).c_str(), "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw_fds, nullptr, &raw));
    GObjectPtr<GUnixFDList> fds(raw_fds);
    if (!answer) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get(), "logind refused"));
    gint32 index = 0;
    g_variant_get(answer.get(), "(h)", &index);
    int fd = fds ? g_unix_fd_list_get(fds.get(), index, &raw) : -1;
    if (fd < 0) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get(), "logind sent no inhibitor"));
    return std::make_unique<LogindInhibit>(fd);
}

}  // namespace

orvenko::Result<std::unique_ptr<AwakeRequest>> hold_system_awake(std::string_view application,
                                                                 std::string_view reason) {
    GObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    std::string portal_failure = "no desktop portal";
    if (session && on_the_bus(session.get(), kPortal)) {
        auto request = portal_inhibit(std::move(session), reason);
        if (request) return request;
        portal_failure = "the desktop portal: " + request.error().message;
    }
    auto request = logind_inhibit(application, reason);
    if (request) return request;
    return orvenko::fail(fmt::format("{}; logind: {}", portal_failure, request.error().message));
}

}  // namespace platform
