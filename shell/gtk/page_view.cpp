/*
 * Serves the program's pages in WebKit web views and connects them to the native bridge.
 * `make_web_context` builds the shared context: its website data and cache folders sit under the
 * data directory, and the page scheme is registered as secure and CORS-enabled and answered from
 * embedded files. Each `PageView` gets its own content manager. The manager holds two top-frame
 * scripts: the bridge script in an isolated world, and the page script with the label and
 * page-hook setting filled in. It also holds two reply-capable message handlers, whose messages go
 * to `hooks.on_message` and `hooks.on_stray_message`. Navigation keeps a view on its own origin
 * and hands other addresses to `open_outside`. A web process that ends makes the view load its
 * home page again.
 */
#include "shell/gtk/page_view.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <iterator>

#include "base/fatal.h"
#include "base/files.h"
#include "base/log.h"
#include "shell/asset_server.h"
#include "shell/bridge_script.h"
#include "shell/gtk/bridge_reply.h"
#include "shell/page_origin.h"

namespace shell::gtk {

namespace {

// The native channel lives in a script world of its own, which page scripts and frames cannot reach.
constexpr const char* kBridgeWorld = "pavlune-bridge";
// Registered only in `kBridgeWorld`, so only scripts of that world can post to it.
constexpr const char* kBridgeHandler = "bridge";
// The page's own world gets a handler of the old name that only refuses, so that a frame trying the
// channel directly is answered and logged rather than met with silence.
constexpr const char* kRefusingHandler = "pavlune";

// The memory stream takes its own reference to `bytes`, so the caller may drop its reference once
// this returns. The response's length is the byte count. Headers are attached only when there are
// any.
void finish_with(WebKitURISchemeRequest* request, GBytes* bytes, int status, const char* reason,
                 const std::string& content_type, const std::vector<std::pair<std::string, std::string>>& headers) {
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
    webkit_uri_scheme_response_set_status(response.get(), status, reason);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    if (!headers.empty()) {
        SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : headers)
            soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// When the status is not 200, the body is the error text, with the answer's content type and no
// extra headers.
void answer_asset_request(WebKitURISchemeRequest* request, const config::AppContext& context) {
    AssetAnswer answer = serve_embedded_file(context, webkit_uri_scheme_request_get_path(request));
    if (answer.status != 200) {
        // The error text goes away with the answer, so the bytes are a copy.
        orvenko::glib::GBytesPtr text(g_bytes_new(answer.error_text.data(), answer.error_text.size()));
        finish_with(request, text.get(), answer.status, "Internal Server Error", answer.content_type, {});
        return;
    }
    // The table's bytes live as long as the program, so the stream may borrow them.
    orvenko::glib::GBytesPtr body(g_bytes_new_static(answer.body.data(), answer.body.size()));
    finish_with(request, body.get(), 200, "OK", answer.content_type, answer.headers);
}

// `data` is the `AppContext` address that `make_web_context` registered with the scheme, so that
// context must outlive the web context.
void serve_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "page asset request"},
                               [&] { answer_asset_request(request, *static_cast<const config::AppContext*>(data)); });
}

void fill_in(std::string& script, std::string_view placeholder, std::string_view value) {
    script.replace(script.find(placeholder), placeholder.size(), value);
}

// For example, label "main" with `PageHook::On` puts "main" in place of "%LABEL%" and "on" in
// place of "%PAGE_HOOK%" in a copy of the page script.
std::string page_script_for(std::string_view label, PageHook page_hook) {
    std::string script(kBridgePageScript);
    fill_in(script, "%LABEL%", label);
    fill_in(script, "%PAGE_HOOK%", page_hook == PageHook::On ? "on" : "off");
    return script;
}

// A null `world` puts the script into the page's own world. Either way it is injected only into
// the top frame, at document start, so it runs before the page's own scripts.
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
    UserScriptPtr script(world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                                  nullptr, nullptr)
                               : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
}

// For example, "bridge" gives "script-message-with-reply-received::bridge", the detailed signal
// that fires only for that handler.
std::string message_signal(const char* handler) {
    return std::string("script-message-with-reply-received::") + handler;
}

// WebKit opens files of its website data as it starts, some of them on the UI thread, and waits for
// ever on a FIFO it finds there. It writes only folders and regular files, so anything else came
// from elsewhere and holds nothing of ours; the pages keep no data in browser storage either.
void remove_what_would_hold_up_the_web_view(std::initializer_list<std::filesystem::path> folders) {
    // Collects what was removed from both folders so that a single warning covers them all: three
    // removed paths are logged as the first one "and 2 more".
    std::vector<std::filesystem::path> removed;
    for (const auto& folder : folders)
        std::ranges::move(orvenko::remove_special_files(folder, 4096, 12), std::back_inserter(removed));
    if (removed.empty()) return;
    auto& log = orvenko::log::target(orvenko::log::kCoreTarget);
    if (removed.size() == 1)
        log.warn("website data: removed {}, which is neither a file nor a folder and would hold up the web view",
                 removed.front().string());
    else
        log.warn(
            "website data: removed {} and {} more, which are neither files nor folders and would hold up the "
            "web view",
            removed.front().string(), removed.size() - 1);
}

}  // namespace

// Must run before any view of the context is made. The cleanup comes before the data manager
// exists because WebKit opens those files as it starts.
GObjectPtr<WebKitWebContext> make_web_context(const config::AppContext& context,
                                              const std::filesystem::path& data_dir) {
    auto data = (data_dir / "webkit").string();
    auto cache = (data_dir / "webkit-cache").string();
    remove_what_would_hold_up_the_web_view({data, cache});
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                         cache.c_str(), nullptr));
    auto web_context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    auto* security = webkit_web_context_get_security_manager(web_context.get());
    // The same scheme name is used for the security registrations and for the handler, so that the
    // pages it serves get both treatments.
    webkit_security_manager_register_uri_scheme_as_secure(security, context.page_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context.page_scheme.c_str());
    webkit_web_context_register_uri_scheme(web_context.get(), context.page_scheme.c_str(), serve_asset_request,
                                           const_cast<config::AppContext*>(&context), nullptr);
    return web_context;
}

// The scripts and message handlers are put on the content manager before the view exists. The home
// page is loaded last, after the policy and termination signals are connected, so the first
// document already gets both scripts and passes the navigation check.
PageView::PageView(WebKitWebContext* web_context, WebKitWebView* related, const config::AppContext& context,
                   const config::WindowSpec& spec, const PageHooks& hooks, RemoteControl remote_control,
                   std::shared_ptr<UiThread> ui)
    : m_context(context),
      m_hooks(hooks),
      m_ui(std::move(ui)),
      m_label(spec.label),
      m_home(page_uri(context, spec.url)),
      m_content(adopt(webkit_user_content_manager_new())) {
    add_top_frame_script(m_content.get(), std::string(kBridgeWorldScript), kBridgeWorld);
    add_top_frame_script(m_content.get(), page_script_for(spec.label, hooks.page_hook), nullptr);
    // One content manager per view: its signal does not say which view sent a message.
    m_message_signal =
        orvenko::glib::connect_signal(m_content.get(), message_signal(kBridgeHandler).c_str(), on_script_message, this);
    m_refusing_signal = orvenko::glib::connect_signal(m_content.get(), message_signal(kRefusingHandler).c_str(),
                                                      on_stray_message, this);
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), kBridgeHandler,
                                                                           kBridgeWorld);
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), kRefusingHandler, nullptr);

    // `g_object_new` reads this property from its variadic list as a `gboolean`.
    gboolean controlled = remote_control == RemoteControl::On;
    // A widget starts with a floating reference; this owner takes it, the window adds its own.
    if (related)
        m_view = orvenko::glib::sink(
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                         m_content.get(), "is-controlled-by-automation", controlled, nullptr)));
    else
        m_view = orvenko::glib::sink(
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                         m_content.get(), "is-controlled-by-automation", controlled, nullptr)));

    // Developer tools, back/forward swipe gestures and scripts opening windows without the user
    // asking are all turned off for every view.
    WebKitSettings* settings = webkit_web_view_get_settings(m_view.get());
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    m_policy_signal = orvenko::glib::connect_signal(m_view.get(), "decide-policy", on_decide_policy, this);
    m_terminated_signal =
        orvenko::glib::connect_signal(m_view.get(), "web-process-terminated", on_web_process_terminated, this);
    webkit_web_view_load_uri(m_view.get(), m_home.c_str());
}

// The message signals carry `this`, so they are disconnected before the handlers are unregistered.
// The bridge handler is unregistered in the same world it was registered in.
PageView::~PageView() {
    m_message_signal.disconnect();
    m_refusing_signal.disconnect();
    webkit_user_content_manager_unregister_script_message_handler_in_world(m_content.get(), kBridgeHandler,
                                                                           kBridgeWorld);
    webkit_user_content_manager_unregister_script_message_handler(m_content.get(), kRefusingHandler);
}

// Only navigation and new-window decisions are judged here; returning FALSE leaves the others, and
// own-origin navigations, to WebKit. An address outside the origin is ignored in the view. It goes
// to `open_outside` only after a user gesture, or when it is a new-window request, so a script
// redirect elsewhere is silently dropped. A new-window request is never allowed in the view, even
// for the program's own origin.
gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
    return orvenko::fatal::run_or_end({"callback", "navigation policy"}, [&]() -> gboolean {
        auto* self = static_cast<PageView*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A request without a URI becomes an empty string, which `is_own_origin` judges like any
        // other address.
        std::string target = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_origin(self->m_context, target))
            return FALSE;
        // No other origin is ever shown inside a window: the pages' bridge must stay out of its reach.
        webkit_policy_decision_ignore(decision);
        if (webkit_navigation_action_is_user_gesture(action) || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            self->m_hooks.open_outside(target);
        return TRUE;
    });
}

// The page is reloaded whatever the reason; the reason only picks the word that is logged.
void PageView::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "web process ended"}, [&] {
        auto* self = static_cast<PageView*>(data);
        orvenko::log::target(orvenko::log::kCoreTarget)
            .warn("web process of window {} ended ({}); loading its page again", self->m_label,
                  reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                  : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit"
                                                                       : "terminated");
        webkit_web_view_load_uri(view, self->m_home.c_str());
    });
}

// The reply sink gets the UI-thread handle so the answer can be sent back later. The text is
// absent when the message is not a string, and the page URI is absent when the view has none.
// Returning TRUE tells WebKit that the reply will be answered through the sink.
gboolean PageView::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                     gpointer data) {
    orvenko::fatal::run_or_end({"callback", "bridge message"}, [&] {
        auto* self = static_cast<PageView*>(data);
        auto sink = make_bridge_reply(self->m_ui, message, reply);
        const char* uri = webkit_web_view_get_uri(self->m_view.get());
        orvenko::glib::GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
        self->m_hooks.on_message({.label = self->m_label,
                                  .page_uri = uri ? std::optional<std::string_view>(uri) : std::nullopt,
                                  .text = text ? std::optional<std::string_view>(text.get()) : std::nullopt,
                                  .reply = std::move(sink)});
    });
    return TRUE;
}

// Messages that reach the handler in the page's own world pass on only the view's label and a
// reply sink, so the hook can refuse them and log them.
gboolean PageView::on_stray_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    orvenko::fatal::run_or_end({"callback", "stray bridge message"}, [&] {
        auto* self = static_cast<PageView*>(data);
        self->m_hooks.on_stray_message(self->m_label, make_bridge_reply(self->m_ui, message, reply));
    });
    return TRUE;
}

}  // namespace shell::gtk
