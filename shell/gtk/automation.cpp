#include "shell/gtk/automation.h"

#if PAVLUNE_AUTOMATION

#include <string>

namespace shell::gtk {

namespace {

struct AutomationData {
    std::string name;
    std::string version;
    std::function<WebKitWebView*()> main_view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* view = static_cast<AutomationData*>(data)->main_view();
    if (view) gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* automation = static_cast<AutomationData*>(data);
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, automation->name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(automation->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void enable_automation(WebKitWebContext* context, const config::Identity& identity,
                       std::function<WebKitWebView*()> main_view) {
    auto* data = new AutomationData{std::string(identity.product_name), std::string(identity.version),
                                    std::move(main_view)};
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), data);
}

void close_window_with_view(WebKitWebView* view, GtkWindow* window) {
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
}

}  // namespace shell::gtk

#endif
