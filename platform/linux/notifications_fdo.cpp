// Notifications through the session's org.freedesktop.Notifications server. Every call to the
// server is asynchronous and made from the default main context (the UI thread), where its answer
// arrives too: no thread waits for the server, and one that never answers costs only the pending
// calls until their time-out. A click is the server's ActionInvoked signal for the "default" action
// of our notification; the subscription lives on the default main context for the whole run, and
// each notification's click handler waits in a table until the server reports it closed.

#include "platform/notifications.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gio/gio.h>

#include "base/escape.h"
#include "base/fatal.h"
#include "base/glib/dbus_call_timeout.h"
#include "base/glib/error.h"
#include "base/glib/ptr.h"
#include "platform/linux/notification_icon.h"

namespace platform {

namespace {

using orvenko::glib::GErrorPtr;
using orvenko::glib::GObjectPtr;
using orvenko::glib::GVariantPtr;
using orvenko::glib::kDbusCallTimeoutMs;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Signals for ids the program does not know yet, kept while a notification waits for its id.
constexpr std::size_t kMostEarlySignals = 64;

// Every notification is an ordinary one, which the server shows for its usual time.
constexpr guchar kUrgencyNormal = 1;

// Names from the freedesktop sound theme; a server without the "sound" capability ignores them.
const char* sound_of(NotificationKind kind) {
    return kind == NotificationKind::TimerDone ? "alarm-clock-elapsed" : "message-new-instant";
}

class ClickTable {
public:
    static ClickTable& instance() {
        static ClickTable table;
        return table;
    }

    // Subscribes once, from the default main context, so clicks arrive on the UI thread.
    void listen_on(GDBusConnection* bus) {
        std::scoped_lock lock(m_mutex);
        if (m_bus) return;
        m_bus = orvenko::glib::retain(bus);
        auto subscribe = [this](const char* member, GDBusSignalCallback callback) {
            guint id = g_dbus_connection_signal_subscribe(m_bus.get(), nullptr, kInterface, member, kPath, nullptr,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
            return orvenko::glib::DBusSubscription(id, {orvenko::glib::retain(m_bus.get())});
        };
        m_invoked = subscribe("ActionInvoked", on_action_invoked);
        m_closed = subscribe("NotificationClosed", on_closed);
    }

    // While a notification waits for its id, signals for ids not known yet are kept for it.
    void call_started() {
        std::scoped_lock lock(m_mutex);
        ++m_waiting;
    }
    void call_ended() {
        std::scoped_lock lock(m_mutex);
        if (--m_waiting == 0) m_early.clear();
    }

    // `server` is the unique bus name of the server that showed notification `id`: only its
    // signals count, so no other program on the bus can click for the user. A click that came
    // before the id runs now; a notification already closed is not kept.
    void add(std::string server, guint32 id, std::function<void()> on_click) {
        bool clicked = false;
        {
            std::scoped_lock lock(m_mutex);
            bool closed = false;
            for (auto it = m_early.begin(); it != m_early.end();) {
                if (it->server == server && it->id == id) {
                    (it->closed ? closed : clicked) = true;
                    it = m_early.erase(it);
                } else {
                    ++it;
                }
            }
            if (!closed) m_clicks[{std::move(server), id}] = on_click;
        }
        if (clicked) on_click();
    }

private:
    struct EarlySignal {
        std::string server;
        guint32 id;
        bool closed;  // else a click
    };

    void keep_early_locked(const char* sender, guint32 id, bool closed) {
        if (m_waiting == 0) return;
        if (m_early.size() == kMostEarlySignals) m_early.pop_front();
        m_early.push_back({sender ? sender : "", id, closed});
    }

    static void on_action_invoked(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                                  GVariant* parameters, gpointer data) {
        orvenko::fatal::run_or_end({"callback", "notification clicked"},
                                   [&] { static_cast<ClickTable*>(data)->clicked(sender, parameters); });
    }

    static void on_closed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
        orvenko::fatal::run_or_end({"callback", "notification closed"},
                                   [&] { static_cast<ClickTable*>(data)->closed(sender, parameters); });
    }

    void clicked(const gchar* sender, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (g_strcmp0(action, "default") != 0) return;
        std::function<void()> on_click;
        {
            std::scoped_lock lock(m_mutex);
            auto it = m_clicks.find({sender ? sender : "", id});
            if (it == m_clicks.end()) return keep_early_locked(sender, id, false);
            on_click = it->second;
        }
        on_click();
    }

    void closed(const gchar* sender, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        std::scoped_lock lock(m_mutex);
        if (m_clicks.erase({sender ? sender : "", id}) == 0) keep_early_locked(sender, id, true);
    }

    std::mutex m_mutex;
    GObjectPtr<GDBusConnection> m_bus;
    orvenko::glib::DBusSubscription m_invoked;
    orvenko::glib::DBusSubscription m_closed;
    std::map<std::pair<std::string, guint32>, std::function<void()>> m_clicks;
    int m_waiting = 0;
    std::deque<EarlySignal> m_early;
};

// One notification on its way to the server, handed from each answer to the next call.
struct Pending {
    Notification notification;
    std::function<void()> on_click;
    std::function<void(orvenko::Result<void>)> on_sent;
    GObjectPtr<GDBusConnection> bus;

    void fail(const GError* error, std::string_view otherwise) {
        ClickTable::instance().call_ended();
        on_sent(orvenko::fail(orvenko::glib_error(error, otherwise)));
    }
};
using PendingPtr = std::unique_ptr<Pending>;

// A server that cannot say what it reads still shows notifications; one that is absent or does not
// answer at all would not show this one either.
bool lacks_the_question(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED);
}

bool reads_markup(GVariant* capabilities) {
    GVariantPtr names(g_variant_get_child_value(capabilities, 0));
    gsize count = 0;
    std::unique_ptr<const gchar*, orvenko::glib::FreeWith<g_free>> list(g_variant_get_strv(names.get(), &count));
    for (gsize i = 0; i < count; ++i)
        if (g_strcmp0(list.get()[i], "body-markup") == 0) return true;
    return false;
}

GDBusMessage* notify_message(const Notification& notification, bool markup) {
    const std::string body = markup ? orvenko::escape_markup(notification.body) : notification.body;
    const char* actions[] = {"default", "", nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(notification.desktop_entry.c_str()));
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(sound_of(notification.kind)));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(kUrgencyNormal));
    GDBusMessage* message = g_dbus_message_new_method_call(kService, kPath, kInterface, "Notify");
    g_dbus_message_set_body(
        message, g_variant_new("(susss^as@a{sv}i)", notification.app_name.c_str(), 0u, notification.icon_name.c_str(),
                               notification.title.c_str(), body.c_str(), actions, g_variant_builder_end(&hints), -1));
    return message;
}

// The answer's sender is the server that showed the notification, as the bus vouches for it.
void notify_answered(GObject* bus, GAsyncResult* result, PendingPtr pending) {
    GError* raw = nullptr;
    GObjectPtr<GDBusMessage> answer(
        g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(bus), result, &raw));
    if (answer && g_dbus_message_to_gerror(answer.get(), &raw)) answer.reset();
    GErrorPtr error(raw);
    GVariant* body = answer ? g_dbus_message_get_body(answer.get()) : nullptr;
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)")))
        return pending->fail(error.get(), "the notification server refused");
    guint32 id = 0;
    g_variant_get(body, "(u)", &id);
    const char* server = g_dbus_message_get_sender(answer.get());
    ClickTable::instance().add(server ? server : "", id, std::move(pending->on_click));
    ClickTable::instance().call_ended();
    pending->on_sent({});
}

void on_notify_answer(GObject* bus, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "notification shown"},
                               [&] { notify_answered(bus, result, PendingPtr(static_cast<Pending*>(data))); });
}

void capabilities_answered(GObject* bus, GAsyncResult* result, PendingPtr pending) {
    GError* raw = nullptr;
    GVariantPtr capabilities(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
    GErrorPtr error(raw);
    if (!capabilities && !lacks_the_question(error.get()))
        return pending->fail(error.get(), "the notification server did not answer");
    GObjectPtr<GDBusMessage> message(
        notify_message(pending->notification, capabilities && reads_markup(capabilities.get())));
    g_dbus_connection_send_message_with_reply(pending->bus.get(), message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                              kDbusCallTimeoutMs, nullptr, nullptr, on_notify_answer, pending.get());
    (void)pending.release();
}

void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "notification server capabilities"},
                               [&] { capabilities_answered(bus, result, PendingPtr(static_cast<Pending*>(data))); });
}

// On the default main context.
void ask_capabilities(PendingPtr pending, GErrorPtr no_bus) {
    if (!pending->bus) return pending->fail(no_bus.get(), "no session bus");
    ClickTable::instance().listen_on(pending->bus.get());
    g_dbus_connection_call(pending->bus.get(), kService, kPath, kInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kDbusCallTimeoutMs, nullptr, on_capabilities,
                           pending.get());
    (void)pending.release();
}

}  // namespace

void show_notification(Notification notification, std::function<void()> on_click,
                       std::function<void(orvenko::Result<void>)> on_sent) {
    // The process's one session connection, made by its first user; asked for asynchronously, it
    // would cost a thread of GLib's pool at every call.
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    // Found here, on the caller's thread: the first look for an icon reads the disk.
    notification.icon_name = linux_desktop::program_notification_icon(notification.icon_name);
    struct Start {
        PendingPtr pending;
        GErrorPtr no_bus;
    };
    auto start =
        std::make_unique<Start>(Start{std::make_unique<Pending>(Pending{std::move(notification), std::move(on_click),
                                                                        std::move(on_sent), std::move(bus)}),
                                      GErrorPtr(raw)});
    // The calls start from the default main context, whatever context the calling thread has
    // made its own, so that every answer is delivered there.
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            orvenko::fatal::run_or_end({"callback", "notification start"}, [data] {
                std::unique_ptr<Start> start(static_cast<Start*>(data));
                ClickTable::instance().call_started();
                ask_capabilities(std::move(start->pending), std::move(start->no_bus));
            });
            return G_SOURCE_REMOVE;
        },
        start.release());
}

}  // namespace platform
