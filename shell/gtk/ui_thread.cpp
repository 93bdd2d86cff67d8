/*
 * Records which thread is the UI thread and runs work on it, either directly or through GLib's
 * default main context.
 */
#include "shell/gtk/ui_thread.h"

#include <thread>

#include <glib.h>

namespace shell::gtk {

namespace {

std::thread::id& ui_thread_id() {
    static std::thread::id id;
    return id;
}

}  // namespace

void mark_ui_thread() { ui_thread_id() = std::this_thread::get_id(); }

bool on_ui_thread() { return std::this_thread::get_id() == ui_thread_id(); }

void run_on_ui(std::function<void()> work) {
    if (on_ui_thread()) {
        work();
        return;
    }
    // The function is boxed on the heap for the C callback, which runs it once; the destroy notify
    // deletes it once GLib is done with it.
    auto* boxed = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace shell::gtk
