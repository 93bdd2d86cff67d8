// Start at login from inside a sandbox: the desktop portal's Background request. The portal answers
// on a request object of its own, so the answer is awaited on a private main context: this works on
// the UI thread (whose loop it does not run) as on any other thread.

#include <functional>
#include <optional>

#include <fmt/format.h>
#include <gio/gio.h>

#include "base/fatal.h"
#include "base/glib/error.h"
#include "base/glib/portal.h"
#include "base/glib/ptr.h"
#include "platform/autostart.h"

namespace platform {

namespace {

using orvenko::glib::DBusSubscription;
using orvenko::glib::GErrorPtr;
using orvenko::glib::GObjectPtr;
using orvenko::glib::GVariantPtr;
using orvenko::glib::Unsubscribe;

using orvenko::glib::kPortal;
using orvenko::glib::kPortalPath;
using orvenko::glib::kPortalRequest;
using orvenko::glib::kPortalResponseCancelled;
using orvenko::glib::kPortalResponseSuccess;

constexpr const char* kBackground = "org.freedesktop.portal.Background";
// The user may be asked in a dialog; past this the request counts as unanswered.
constexpr gint64 kAnswerTimeoutUs = 120 * G_USEC_PER_SEC;

struct Answer {
    std::optional<guint32> response;
    GVariantPtr results;
};

// Runs a private main context, made the thread's default for the call and the wait, until the
// request's Response signal or the time-out.
class PrivateContext {
public:
    PrivateContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~PrivateContext() {
        g_main_context_pop_thread_default(m_context);
        // Sources that a finished subscription left behind are released with the context.
        while (g_main_context_iteration(m_context, FALSE)) {}
        g_main_context_unref(m_context);
    }
    void iterate_until(const std::function<bool()>& done, gint64 timeout_us) {
        gint64 until = g_get_monotonic_time() + timeout_us;
        while (!done() && g_get_monotonic_time() < until) {
            GSource* tick = g_timeout_source_new(100);
            g_source_set_callback(
                tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(tick, m_context);
            g_main_context_iteration(m_context, TRUE);
            g_source_destroy(tick);
            g_source_unref(tick);
        }
    }

private:
    GMainContext* m_context;
};

}  // namespace

orvenko::Result<PortalAutostart> request_portal_autostart(bool enabled, std::string_view reason,
                                                          const std::vector<std::string>& command) {
    PrivateContext context;
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get(), "no session bus"));

    // Only the portal's own answer counts: its unique name is looked up before the request.
    GVariantPtr owner(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kPortal),
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    if (!owner) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get(), "no desktop portal is running"));
    const char* portal_name = nullptr;
    g_variant_get(owner.get(), "(&s)", &portal_name);

    auto token = orvenko::glib::portal_token("autostart");
    auto path = orvenko::glib::portal_object_path(bus.get(), "request", token);
    Answer answer;
    DBusSubscription subscription(
        g_dbus_connection_signal_subscribe(
            bus.get(), portal_name, kPortalRequest, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                orvenko::fatal::run_or_end({"callback", "portal response"}, [&] {
                    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
                    auto* answer = static_cast<Answer*>(data);
                    guint32 response = 0;
                    GVariant* results = nullptr;
                    g_variant_get(parameters, "(u@a{sv})", &response, &results);
                    answer->response = response;
                    answer->results.reset(results);
                });
            },
            &answer, nullptr),
        Unsubscribe{orvenko::glib::retain(bus.get())});

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(std::string(reason).c_str()));
    g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(enabled));
    GVariantBuilder line;
    g_variant_builder_init(&line, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& argument : command) g_variant_builder_add(&line, "s", argument.c_str());
    g_variant_builder_add(&options, "{sv}", "commandline", g_variant_builder_end(&line));
    g_variant_builder_add(&options, "{sv}", "dbus-activatable", g_variant_new_boolean(FALSE));

    GVariantPtr handle(g_dbus_connection_call_sync(bus.get(), kPortal, kPortalPath, kBackground, "RequestBackground",
                                                   g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"),
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    if (!handle) return orvenko::fail(orvenko::glib_error(GErrorPtr(raw).get(), "the desktop portal refused"));

    context.iterate_until([&answer] { return answer.response.has_value(); }, kAnswerTimeoutUs);
    if (!answer.response) return orvenko::fail("the desktop portal did not answer the start-at-login request");
    // Cancelled: the user said no in the portal's dialog; any other failure is the portal's own
    // rule (a stored refusal or the system's policy).
    if (*answer.response == kPortalResponseCancelled) return PortalAutostart::RefusedByUser;
    if (*answer.response != kPortalResponseSuccess) return PortalAutostart::RefusedByPolicy;
    gboolean background = FALSE, autostart = FALSE;
    g_variant_lookup(answer.results.get(), "background", "b", &background);
    g_variant_lookup(answer.results.get(), "autostart", "b", &autostart);
    if (enabled && !background) return PortalAutostart::RefusedByUser;
    return autostart ? PortalAutostart::On : PortalAutostart::Off;
}

}  // namespace platform
