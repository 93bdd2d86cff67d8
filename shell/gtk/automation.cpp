#include "shell/gtk/automation.h"

#if PAVLUNE_AUTOMATION

#include <cstdio>

#include <gtk/gtk.h>

#include "shell/gtk/webkit_ptr.h"

namespace shell::gtk {

AutomationSessions::AutomationSessions(WebKitWebContext* context, const config::Identity& identity,
                                       std::function<WebKitWebView*()> main_view)
    : m_name(identity.product_name), m_version(identity.version), m_main_view(std::move(main_view)) {
    m_started_signal = orvenko::glib::connect_signal(context, "automation-started", on_started, this);
}

void AutomationSessions::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<AutomationSessions*>(data);
    ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->m_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(self->m_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info.get(), major, minor, micro);
    webkit_automation_session_set_application_info(session, info.get());
    self->m_session_signals.push_back(
        orvenko::glib::connect_signal(session, "create-web-view", on_create_web_view, self));
}

WebKitWebView* AutomationSessions::on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* view = static_cast<AutomationSessions*>(data)->m_main_view();
    if (view) gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    return view;
}

}  // namespace shell::gtk

#endif
