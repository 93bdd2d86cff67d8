#include "platform/failure_dialog.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "base/glib/ptr.h"

namespace platform {

namespace {

struct DestroyWidget {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};

}  // namespace

void ask_to_open_page(std::string_view caption, std::string_view message, std::string_view url) {
    std::string text(message);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    std::unique_ptr<GtkWidget, DestroyWidget> dialog(
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_YES_NO, "%s", text.c_str()));
    gtk_window_set_title(GTK_WINDOW(dialog.get()), std::string(caption).c_str());
    gint answer = gtk_dialog_run(GTK_DIALOG(dialog.get()));
    dialog.reset();
    if (answer == GTK_RESPONSE_YES) g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, nullptr);
}

}  // namespace platform
