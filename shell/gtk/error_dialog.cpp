#include "shell/gtk/error_dialog.h"

#include <string>

#include <gtk/gtk.h>

#include "shell/gtk/webkit_ptr.h"

namespace shell::gtk {

void show_error_dialog(std::string_view caption, std::string_view text) {
    if (gdk_display_get_default() == nullptr) return;
    ToplevelPtr dialog(GTK_WINDOW(g_object_ref(gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", std::string(text).c_str()))));
    gtk_window_set_title(dialog.get(), std::string(caption).c_str());
    gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

}  // namespace shell::gtk
