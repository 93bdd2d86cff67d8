// Holding off idle suspend. Where the desktop portal is on the session bus it takes the request
// (its Inhibit, for suspend and idle), so that the desktop, which decides when an idle session
// suspends, hears of it; without a portal, or when the portal refuses, logind's "idle" inhibitor
// on the system bus does, which holds for as long as the file descriptor it hands out stays open.
// A portal that is slow to answer is waited for rather than doubled by logind. Both peers also
// drop the request when the program's connection or descriptor goes with the process.

#include <unistd.h>

#include <string>

#include <fmt/format.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "base/glib/dbus_call_timeout.h"
#include "base/glib/error.h"
#include "base/glib/portal.h"
#include "base/glib/ptr.h"
#include "platform/keep_awake.h"
#include "platform/linux/answer_thread.h"
#include "platform/linux/awake_grant.h"

namespace platform {

namespace {

using orvenko::glib::GErrorPtr;
using orvenko::glib::GObjectPtr;
using orvenko::glib::GVariantPtr;

using linux_desktop::Answer;
using linux_desktop::AwakeGrant;
using linux_desktop::Wait;
using orvenko::glib::kDbusCallTimeoutMs;
using orvenko::glib::kPortal;
using orvenko::glib::kPortalPath;
using orvenko::glib::kPortalRequest;

constexpr const char* kPortalInhibit = "org.freedesktop.portal.Inhibit";
// The portal's flags: suspend and idle.
constexpr guint32 kSuspendAndIdle = 4 | 8;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

GVariantPtr call(GDBusConnection* bus, const char* service, const char* path, const char* interface, const char* method,
                 GVariant* parameters, const GVariantType* answer, GError** error) {
    return GVariantPtr(g_dbus_connection_call_sync(bus, service, path, interface, method, parameters, answer,
                                                   G_DBUS_CALL_FLAGS_NONE, kDbusCallTimeoutMs, nullptr, error));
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

// What one request asks for, kept while the answers come.
struct Asking {
    std::shared_ptr<AwakeGrant> grant;
    std::string application;
    std::string reason;
};

// On the caller's thread, or on the answer thread after the portal refused.
void ask_logind(std::shared_ptr<Asking> asking, std::string portal_failure) {
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw));
    if (!bus) {
        const auto why = orvenko::glib_error(GErrorPtr(raw).get(), "no system bus");
        return asking->grant->refused(orvenko::Error(fmt::format("{}; logind: {}", portal_failure, why.message)));
    }
    auto parameters = g_variant_new("(ssss)", "idle", asking->application.c_str(), asking->reason.c_str(), "block");
    linux_desktop::call_awaiting_answer(
        std::move(bus), {kLogind, kLogindPath, kLogindManager, "Inhibit", parameters, G_VARIANT_TYPE("(h)")},
        [asking, portal_failure](Answer answer) {
            GError* raw = nullptr;
            int fd = -1;
            if (answer.reply) {
                gint32 index = 0;
                g_variant_get(answer.reply.get(), "(h)", &index);
                fd = answer.fds ? g_unix_fd_list_get(answer.fds.get(), index, &raw) : -1;
            }
            if (fd < 0) {
                const auto why = answer.reply ? orvenko::glib_error(GErrorPtr(raw).get(), "logind sent no inhibitor")
                                              : orvenko::glib_error(answer.error.get(), "logind refused");
                return asking->grant->refused(
                    orvenko::Error(fmt::format("{}; logind: {}", portal_failure, why.message)));
            }
            asking->grant->granted([fd](Wait) { close(fd); });
        },
        [asking, portal_failure] {
            asking->grant->late(
                orvenko::Error(fmt::format("{}; {}", portal_failure, linux_desktop::no_answer_from("logind"))));
        });
}

void ask_portal(std::shared_ptr<Asking> asking, GObjectPtr<GDBusConnection> bus) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(orvenko::glib::portal_token("keep_awake").c_str()));
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(asking->reason.c_str()));
    auto parameters = g_variant_new("(su@a{sv})", "", kSuspendAndIdle, g_variant_builder_end(&options));
    GObjectPtr<GDBusConnection> answering = orvenko::glib::retain(bus.get());
    linux_desktop::call_awaiting_answer(
        std::move(bus), {kPortal, kPortalPath, kPortalInhibit, "Inhibit", parameters, G_VARIANT_TYPE("(o)")},
        [asking, bus = std::move(answering)](Answer answer) mutable {
            if (!answer.reply) {
                const auto why = orvenko::glib_error(answer.error.get(), "the desktop portal refused");
                return ask_logind(std::move(asking), "the desktop portal: " + why.message);
            }
            const gchar* handle = nullptr;
            g_variant_get(answer.reply.get(), "(&o)", &handle);
            // The request lives as the portal's object at that path until it is closed.
            asking->grant->granted([bus = std::move(bus), path = std::string(handle)](Wait wait) {
                linux_desktop::call_ignoring_answer(
                    bus.get(), {kPortal, path.c_str(), kPortalRequest, "Close", nullptr, nullptr}, wait);
            });
        },
        [asking] { asking->grant->late(orvenko::Error(linux_desktop::no_answer_from("the desktop portal"))); });
}

}  // namespace

std::unique_ptr<AwakeRequest> hold_system_awake(std::string_view application, std::string_view reason,
                                                WhyNotAwake why_not) {
    auto asking = std::make_shared<Asking>(
        Asking{std::make_shared<AwakeGrant>(std::move(why_not)), std::string(application), std::string(reason)});
    auto grant = asking->grant;
    GObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (session && on_the_bus(session.get(), kPortal))
        ask_portal(std::move(asking), std::move(session));
    else
        ask_logind(std::move(asking), "no desktop portal");
    return linux_desktop::held_by_caller(std::move(grant));
}

}  // namespace platform
