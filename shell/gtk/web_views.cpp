#include "shell/gtk/web_views.h"


#include <libsoup/soup.h>

#include "core/log.h"
#include "shell/asset_server.h"
#include "shell/bridge_script.h"
#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

namespace {

constexpr const char* kBridgeHandler = "pavlune";

void serve_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& context = *static_cast<const config::AppContext*>(data);
    AssetAnswer answer = serve_embedded_file(context, webkit_uri_scheme_request_get_path(request));
    if (answer.status != 200) {
        auto* bytes = g_bytes_new(answer.error_text.data(), answer.error_text.size());
        auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        auto response = adopt(webkit_uri_scheme_response_new(stream.get(), answer.error_text.size()));
        webkit_uri_scheme_response_set_status(response.get(), answer.status, "Internal Server Error");
        webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
        webkit_uri_scheme_request_finish_with_response(request, response.get());
        return;
    }
    // The table's bytes live as long as the program, so the stream may borrow them.
    auto stream = adopt(g_memory_input_stream_new_from_data(answer.body.data(), answer.body.size(), nullptr));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), answer.body.size()));
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

struct ViewData {
    const config::AppContext* context;
    const ViewHooks* hooks;
    std::string label;
    std::string home;
    WebKitWebView* view = nullptr;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* view_data = static_cast<ViewData*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_origin(*view_data->context, target))
        return FALSE;
    // No other origin is ever shown inside a window: the pages' bridge must stay out of its reach.
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(action) || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        view_data->hooks->open_outside(target);
    return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* view_data = static_cast<ViewData*>(data);
    orvenko::log::target("orvenko_core").warn(
        "web process of window {} ended ({}); loading its page again", view_data->label,
        reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                              ? "memory limit"
                                                              : "terminated");
    webkit_web_view_load_uri(view, view_data->home.c_str());
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* view_data = static_cast<ViewData*>(data);
    // The content manager belongs to exactly one view, so the label is the sender's.
    view_data->hooks->on_message(view_data->label, view_data->view, message, reply);
    return TRUE;
}

void fill_in(std::string& script, std::string_view placeholder, std::string_view value) {
    script.replace(script.find(placeholder), placeholder.size(), value);
}

std::string bridge_script_for(std::string_view label, bool page_hook) {
    std::string script(kBridgeScript);
    fill_in(script, "%LABEL%", label);
    fill_in(script, "%PAGE_HOOK%", page_hook ? "on" : "off");
    return script;
}

}  // namespace

std::string page_uri(const config::AppContext& context, std::string_view page) {
    return context.page_origin + "/" + std::string(page);
}

bool is_own_origin(const config::AppContext& context, std::string_view uri) {
    return uri.starts_with(context.page_origin) &&
           (uri.size() == context.page_origin.size() || uri[context.page_origin.size()] == '/');
}

WebKitWebContext* make_web_context(const config::AppContext& context, const std::filesystem::path& data_dir,
                                   Automation automation) {
    auto data = (data_dir / "webkit").string();
    auto cache = (data_dir / "webkit-cache").string();
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                         "base-cache-directory", cache.c_str(), nullptr));
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager.get());
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    auto* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, context.page_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context.page_scheme.c_str());
    webkit_web_context_register_uri_scheme(web_context, context.page_scheme.c_str(), serve_asset_request,
                                           const_cast<config::AppContext*>(&context), nullptr);
    if (automation == Automation::On) webkit_web_context_set_automation_allowed(web_context, TRUE);
    return web_context;
}

WebKitWebView* make_page_view(WebKitWebContext* web_context, WebKitWebView* related,
                              const config::AppContext& context, const config::WindowSpec& spec,
                              const ViewHooks& hooks, Automation automation) {
    auto* view_data = new ViewData{&context, &hooks, std::string(spec.label), page_uri(context, spec.url)};

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto script = bridge_script_for(spec.label, hooks.page_hook);
    auto* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                     G_CALLBACK(on_script_message), view_data);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, nullptr);

    WebKitWebView* view;
    gboolean controlled = automation == Automation::On;
    if (related)
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                            content, "is-controlled-by-automation", controlled, nullptr));
    else
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, "is-controlled-by-automation", controlled, nullptr));
    g_object_unref(content);
    view_data->view = view;

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), view_data);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), view_data);
    g_signal_connect_swapped(view, "destroy", G_CALLBACK(+[](ViewData* d) { delete d; }), view_data);
    webkit_web_view_load_uri(view, view_data->home.c_str());
    return view;
}

}  // namespace shell::gtk
