#pragma once
// WebDriver support for test builds: WebKitWebDriver drives the program's own main window.
// Compiled only when PAVLUNE_AUTOMATION is on; the program users run never contains it.

#if PAVLUNE_AUTOMATION

#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_context.h"

namespace shell::gtk {

// UI thread. Answers each automation session with the program's identity and its main view.
void enable_automation(WebKitWebContext* context, const config::Identity& identity,
                       std::function<WebKitWebView*()> main_view);

// A session closing the view destroys its window.
void close_window_with_view(WebKitWebView* view, GtkWindow* window);

}  // namespace shell::gtk

#endif
