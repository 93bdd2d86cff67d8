#include "shell/gtk/single_instance.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/glib/error.h"
#include "base/log.h"

namespace shell::gtk {

namespace {

// Ends a hand-over that takes longer than its limit. GLib waits for the instance that holds the
// name on the caller's thread: the registration for as long as the bus allows (25 s), the command
// line itself without any limit. So a thread of its own cancels the registration and, once the
// command line is on its way, closes the connection it travels on, which ends that wait too.
class HandOverDeadline {
public:
    HandOverDeadline(std::chrono::milliseconds limit, GCancellable* cancellable)
        : m_cancellable(orvenko::glib::retain(cancellable)), m_thread([this, limit](std::stop_token stop) {
              orvenko::fatal::run_or_end({"thread", "hand-over deadline"}, [&] { wait(stop, limit); });
          }) {}

    // From here on the hand-over's wait is on `connection`.
    void watch(GDBusConnection* connection) {
        std::scoped_lock lock(m_mutex);
        m_connection = orvenko::glib::retain(connection);
        if (m_expired) close();
    }

    bool expired() {
        std::scoped_lock lock(m_mutex);
        return m_expired;
    }

private:
    void wait(std::stop_token stop, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, stop, limit, [] { return false; });
        if (stop.stop_requested()) return;
        m_expired = true;
        g_cancellable_cancel(m_cancellable.get());
        if (m_connection) close();
    }

    void close() { g_dbus_connection_close(m_connection.get(), nullptr, nullptr, nullptr); }

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_expired = false;
    orvenko::glib::GObjectPtr<GCancellable> m_cancellable;
    orvenko::glib::GObjectPtr<GDBusConnection> m_connection;
    // Last: stopped and joined before the members it uses go.
    std::jthread m_thread;
};

}  // namespace

SingleInstance::SingleInstance(GApplication* application, OwnLaunch on_own_launch, SecondLaunch on_second_launch)
    : m_application(application),
      m_on_own_launch(std::move(on_own_launch)),
      m_on_second_launch(std::move(on_second_launch)) {
    m_command_line = orvenko::glib::connect_signal(application, "command-line", on_command_line, this);
}

orvenko::Result<SingleInstance::Outcome> SingleInstance::claim(int argc, char** argv) {
    GError* raw = nullptr;
    orvenko::glib::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) {
        orvenko::glib::GErrorPtr error(raw);
        orvenko::log::target(orvenko::log::kCoreTarget)
            .warn("single instance unavailable ({}); running on its own", orvenko::glib_error(error.get()).message);
        g_application_set_flags(m_application,
                                GApplicationFlags(g_application_get_flags(m_application) | G_APPLICATION_NON_UNIQUE));
        return Outcome::Running;
    }

    auto cancellable = orvenko::glib::adopt(g_cancellable_new());
    HandOverDeadline deadline(kHandOverLimit, cancellable.get());
    auto failed = [&deadline](std::string why) {
        if (deadline.expired()) why = fmt::format("no answer within {} s", kHandOverLimit.count());
        return orvenko::fail("cannot hand this launch over to the running instance: " + why);
    };
    if (!g_application_register(m_application, cancellable.get(), &raw)) {
        orvenko::glib::GErrorPtr error(raw);
        return failed(orvenko::glib_error(error.get()).message);
    }
    if (!g_application_get_is_remote(m_application)) return Outcome::Running;
    // Another instance runs: running the application here sends it our command line and returns.
    deadline.watch(g_application_get_dbus_connection(m_application));
    int status = g_application_run(m_application, argc, argv);
    if (status != 0 || deadline.expired()) return failed(fmt::format("it answered with status {}", status));
    return Outcome::HandedOver;
}

gint SingleInstance::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "single-instance command line"}, [&] {
        auto* self = static_cast<SingleInstance*>(data);
        if (g_application_command_line_get_is_remote(command_line)) {
            int argc = 0;
            orvenko::glib::GStrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
            std::vector<std::string> args(argv.get(), argv.get() + argc);
            const gchar* cwd = g_application_command_line_get_cwd(command_line);
            if (self->m_on_second_launch) self->m_on_second_launch(std::move(args), cwd ? cwd : "");
            return;
        }
        if (!self->m_started) {
            self->m_started = true;
            self->m_on_own_launch();
        }
    });
    return 0;
}

}  // namespace shell::gtk
