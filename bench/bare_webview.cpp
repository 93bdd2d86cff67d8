// The baseline of the whole-program benchmarks: one GTK window with one WebKitGTK view at default
// settings, a page served from a custom scheme and an echo handler on the script-message bridge.
// It prints "loaded" when its page's script has run and answers every other message with itself.

#include <cstdio>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = R"(<!doctype html><html lang="en"><head><meta charset="UTF-8"><title>bare</title>
<script type="module" src="bare://app/page.js"></script></head><body><div id="app">bare</div></body></html>)";

constexpr const char* kScript = R"(window.webkit.messageHandlers.echo.postMessage("loaded");)";

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    bool script = path == "/page.js";
    const char* body = script ? kScript : kPage;
    GInputStream* stream = g_memory_input_stream_new_from_data(body, -1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, -1, script ? "text/javascript" : "text/html");
    g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    char* text = jsc_value_to_string(value);
    std::string message = text;
    g_free(text);
    if (message == "loaded") {
        std::printf("loaded\n");
        std::fflush(stdout);
    }
    // The echo: the same text back, as a JSON answer.
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), message.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// "--hidden": the page loads and runs in a window that is never shown, as a tray program's does.
bool start_hidden = false;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

// With "--automation" (as WebKitWebDriver starts it) the view can be driven like the program's,
// so that both round trips are measured under the same conditions.
int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    bool automation = argc > 1 && std::string(argv[argc - 1]) == "--automation";
    start_hidden = argc > 1 && std::string(argv[1]) == "--hidden";
    WebKitWebContext* context = webkit_web_context_get_default();
    if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                "bare");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                              "is-controlled-by-automation", automation, nullptr));
    if (automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* app, gpointer view) {
                         GtkWidget* window = gtk_application_window_new(app);
                         gtk_window_set_default_size(GTK_WINDOW(window), 1100, 740);
                         gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
                         if (start_hidden) {
                             gtk_widget_show(GTK_WIDGET(view));
                             // Without a shown window nothing else holds the application.
                             g_application_hold(G_APPLICATION(app));
                         } else {
                             gtk_widget_show_all(window);
                         }
                     }),
                     view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
    return g_application_run(G_APPLICATION(app), 1, argv);
}
