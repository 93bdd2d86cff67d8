#pragma once
// The web context shared by the program's views, and one view showing one embedded page: one web
// process for all three pages, website data under the data folder, the embedded-file scheme, the
// bridge script, and navigation kept to the program's own origin. UI thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "config/app_context.h"
#include "shell/backend.h"
#include "shell/gtk/webkit_ptr.h"
#include "shell/ui_thread.h"

namespace shell::gtk {

// On: WebDriver drives the view (see automation.h).
enum class RemoteControl { Off, On };

// The context outlives every view.
GObjectPtr<WebKitWebContext> make_web_context(const config::AppContext& context, const std::filesystem::path& data_dir);

class PageView {
public:
    // `related` is the first view, whose web process this one joins; null for the first. Replies to
    // the page's messages reach it through `ui`.
    PageView(WebKitWebContext* web_context, WebKitWebView* related, const config::AppContext& context,
             const config::WindowSpec& spec, const PageHooks& hooks, RemoteControl remote_control,
             std::shared_ptr<UiThread> ui);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    WebKitWebView* view() const { return m_view.get(); }
    const std::string& label() const { return m_label; }

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
    static gboolean on_stray_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

    const config::AppContext& m_context;
    const PageHooks& m_hooks;
    std::shared_ptr<UiThread> m_ui;
    std::string m_label;
    std::string m_home;
    GObjectPtr<WebKitUserContentManager> m_content;
    GObjectPtr<WebKitWebView> m_view;
    orvenko::glib::SignalConnection m_message_signal;
    orvenko::glib::SignalConnection m_refusing_signal;
    orvenko::glib::SignalConnection m_policy_signal;
    orvenko::glib::SignalConnection m_terminated_signal;
};

}  // namespace shell::gtk
