#include "shell/gtk/main_loop_thread.h"

#include <glib.h>

#include "base/fatal.h"

namespace shell::gtk {

void MainLoopThread::post(std::function<void()> work) {
    auto* boxed = new std::function<void()>(std::move(work));
    // The context owns the box from here and frees it after the single run (or unrun at exit).
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            orvenko::fatal::run_or_end({"callback", "UI-thread work"},
                                       [data] { (*static_cast<std::function<void()>*>(data))(); });
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace shell::gtk
