#pragma once
// The web context shared by the program's views and the views themselves: one web process for all
// three pages, website data under the data folder, the embedded-file scheme, the bridge script,
// and navigation kept to the program's own origin.

#include <filesystem>
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "config/app_context.h"

namespace shell::gtk {

enum class Automation { Off, On };

struct ViewHooks {
    // The URL opener's click hook in every page.
    bool page_hook = false;
    // A navigation or new window to another origin: handed to the URL opener.
    std::function<void(const std::string& uri)> open_outside;
    // A page's message on the bridge, with the view's label and a reply to settle.
    std::function<void(const std::string& label, WebKitWebView* view, JSCValue* message,
                       WebKitScriptMessageReply* reply)>
        on_message;
};

// UI thread. The context outlives every view.
WebKitWebContext* make_web_context(const config::AppContext& context, const std::filesystem::path& data_dir,
                                   Automation automation);

// UI thread. `related` is the first view, whose web process the new view joins; null for the first.
// The hooks object must outlive the view.
WebKitWebView* make_page_view(WebKitWebContext* web_context, WebKitWebView* related,
                              const config::AppContext& context, const config::WindowSpec& spec,
                              const ViewHooks& hooks, Automation automation);

// The address of a page of the program, e.g. "pavlune://app/index.html".
std::string page_uri(const config::AppContext& context, std::string_view page);

bool is_own_origin(const config::AppContext& context, std::string_view uri);

}  // namespace shell::gtk
