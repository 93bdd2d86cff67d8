// Test builds: WebKitWebDriver drives the program's own main window when it started the program,
// and the variables PAVLUNE_TEST_HOLD_UI_SECONDS and PAVLUNE_TEST_HOLD_UI_ON_SECOND_LAUNCH hold the
// UI thread.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include <gtk/gtk.h>

#include "base/fatal.h"
#include "base/glib/ptr.h"
#include "base/log.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/webkit_ptr.h"

namespace shell::gtk {

namespace {

// Lets a test see how a later launch fares while this instance's UI thread does not answer: the
// variable names the seconds to hold it.
void hold_ui_thread_if_asked(const char* variable) {
    const char* seconds = g_getenv(variable);
    if (seconds == nullptr) return;
    orvenko::log::target(orvenko::log::kCoreTarget).info("holding the UI thread for {} s", seconds);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(seconds)));
    orvenko::log::target(orvenko::log::kCoreTarget).info("UI thread released");
}

// Answers each automation session with the program's identity and the view `main_view` gives.
class AutomationSessions {
public:
    AutomationSessions(WebKitWebContext* context, const config::Identity& identity,
                       std::function<WebKitWebView*()> main_view)
        : m_name(identity.product_name), m_version(identity.version), m_main_view(std::move(main_view)) {
        m_started_signal = orvenko::glib::connect_signal(context, "automation-started", on_started, this);
        webkit_web_context_set_automation_allowed(context, TRUE);
    }
    AutomationSessions(const AutomationSessions&) = delete;
    AutomationSessions& operator=(const AutomationSessions&) = delete;

private:
    static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        orvenko::fatal::run_or_end({"callback", "automation started"}, [&] {
            auto* self = static_cast<AutomationSessions*>(data);
            ApplicationInfoPtr info(webkit_application_info_new());
            webkit_application_info_set_name(info.get(), self->m_name.c_str());
            unsigned major = 0, minor = 0, micro = 0;
            std::sscanf(self->m_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
            webkit_application_info_set_version(info.get(), major, minor, micro);
            webkit_automation_session_set_application_info(session, info.get());
            self->m_session_signals.push_back(
                orvenko::glib::connect_signal(session, "create-web-view", on_create_web_view, self));
        });
    }

    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
        return orvenko::fatal::run_or_end({"callback", "automation web view"}, [data] {
            auto* view = static_cast<AutomationSessions*>(data)->m_main_view();
            if (view) gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
            return view;
        });
    }

    std::string m_name;
    std::string m_version;
    std::function<WebKitWebView*()> m_main_view;
    std::vector<orvenko::glib::SignalConnection> m_session_signals;
    orvenko::glib::SignalConnection m_started_signal;
};

class WebDriverAutomation final : public Automation {
public:
    explicit WebDriverAutomation(bool driven) : m_driven(driven) {}

    bool drives_views() const override { return m_driven; }

    void web_context_made(WebKitWebContext* context, const config::Identity& identity,
                          std::function<WebKitWebView*()> main_view) override {
        if (m_driven) m_sessions = std::make_unique<AutomationSessions>(context, identity, std::move(main_view));
    }

    void second_launch_arrived() override {
        // The switch holds the UI thread for the first later launch only.
        if (!std::exchange(m_held_on_second_launch, true))
            hold_ui_thread_if_asked("PAVLUNE_TEST_HOLD_UI_ON_SECOND_LAUNCH");
    }

    void start_done() override {
        g_idle_add_once(
            [](gpointer) {
                orvenko::fatal::run_or_end({"callback", "UI hold"},
                                           [] { hold_ui_thread_if_asked("PAVLUNE_TEST_HOLD_UI_SECONDS"); });
            },
            nullptr);
    }

private:
    bool m_driven;
    bool m_held_on_second_launch = false;
    std::unique_ptr<AutomationSessions> m_sessions;
};

}  // namespace

std::unique_ptr<Automation> make_automation(const std::vector<std::string>& args) {
    // WebKitWebDriver starts the program with this argument.
    return std::make_unique<WebDriverAutomation>(std::ranges::find(args, "--automation") != args.end());
}

}  // namespace shell::gtk
