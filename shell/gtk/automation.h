#pragma once
// WebDriver support for test builds: WebKitWebDriver drives the program's own main window.
// Compiled only when PAVLUNE_AUTOMATION is on; the program users run never contains it. UI thread.

#if PAVLUNE_AUTOMATION

#include <functional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "base/glib_ptr.h"
#include "config/app_context.h"

namespace shell::gtk {

class AutomationSessions {
public:
    // Answers each automation session with the program's identity and the view `main_view` gives.
    AutomationSessions(WebKitWebContext* context, const config::Identity& identity,
                       std::function<WebKitWebView*()> main_view);
    AutomationSessions(const AutomationSessions&) = delete;
    AutomationSessions& operator=(const AutomationSessions&) = delete;

private:
    static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

    std::string m_name;
    std::string m_version;
    std::function<WebKitWebView*()> m_main_view;
    std::vector<orvenko::glib::SignalConnection> m_session_signals;
    orvenko::glib::SignalConnection m_started_signal;
};

}  // namespace shell::gtk

#endif
