#include "platform/linux/answer_thread.h"

#include <limits>
#include <memory>
#include <thread>
#include <utility>

#include "base/fatal.h"

namespace platform::linux_desktop {

namespace {

using orvenko::glib::GObjectPtr;
using orvenko::glib::GVariantPtr;

// Made, with its thread, by the first call and never ended: it also serves the answers that come
// while the process exits, which an owner among the static objects would not outlive.
GMainContext* answer_context() {
    static GMainContext* const context = [] {
        GMainContext* made = g_main_context_new();
        std::thread([made] {
            orvenko::fatal::run_or_end({"thread", "bus answers"}, [made] {
                // The thread's default, so that the answers to the calls made here come back here.
                g_main_context_push_thread_default(made);
                g_main_loop_run(g_main_loop_new(made, FALSE));
            });
        }).detach();
        return made;
    }();
    return context;
}

using Work = std::move_only_function<void()>;

void attach(GSource* source, Work work) {
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            orvenko::fatal::run_or_end({"callback", "bus call"}, *static_cast<Work*>(data));
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
    g_source_attach(source, answer_context());
    g_source_unref(source);
}

// One call's outcome, told once: the answer, or first that it is late.
struct Awaited {
    std::move_only_function<void(Answer)> answered;
    std::move_only_function<void()> late;
    bool settled = false;
};

void on_answer(GObject* bus, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "bus answer"}, [&] {
        std::unique_ptr<std::shared_ptr<Awaited>> awaited(static_cast<std::shared_ptr<Awaited>*>(data));
        Answer answer;
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        answer.reply.reset(
            g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(bus), &fds, result, &error));
        answer.fds.reset(fds);
        answer.error.reset(error);
        (*awaited)->settled = true;
        (*awaited)->answered(std::move(answer));
    });
}

}  // namespace

void call_awaiting_answer(GObjectPtr<GDBusConnection> bus, MethodCall call,
                          std::move_only_function<void(Answer)> answered, std::move_only_function<void()> late) {
    auto awaited = std::make_shared<Awaited>(Awaited{std::move(answered), std::move(late)});
    GVariantPtr parameters(call.parameters ? g_variant_ref_sink(call.parameters) : nullptr);
    call.parameters = nullptr;
    attach(g_idle_source_new(), [bus = std::move(bus), call, parameters = std::move(parameters), awaited]() mutable {
        // Without a time-out of its own: one would drop the answer, and with it what it grants.
        g_dbus_connection_call_with_unix_fd_list(bus.get(), call.service, call.path, call.interface, call.method,
                                                 parameters.get(), call.reply_type, G_DBUS_CALL_FLAGS_NONE,
                                                 std::numeric_limits<int>::max(), nullptr, nullptr, on_answer,
                                                 new std::shared_ptr<Awaited>(awaited));
        const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerPatience);
        attach(g_timeout_source_new(static_cast<guint>(patience.count())), [awaited] {
            if (!awaited->settled) awaited->late();
        });
    });
}

void call_ignoring_answer(GDBusConnection* bus, MethodCall call, Wait wait) {
    if (wait == Wait::No) {
        g_dbus_connection_call(bus, call.service, call.path, call.interface, call.method, call.parameters,
                               call.reply_type, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        return;
    }
    const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerPatience);
    GVariantPtr answer(g_dbus_connection_call_sync(bus, call.service, call.path, call.interface, call.method,
                                                   call.parameters, call.reply_type, G_DBUS_CALL_FLAGS_NONE,
                                                   static_cast<int>(patience.count()), nullptr, nullptr));
}

}  // namespace platform::linux_desktop
