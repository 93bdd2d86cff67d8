#pragma once
// Remote control of the program for tests, as one facility that the backend calls at its few
// points: WebKitWebDriver drives the program's own main window, and two test switches hold the UI
// thread. The program users run links automation_none.cpp, which does nothing; only test builds
// (PAVLUNE_AUTOMATION) link automation_webdriver.cpp instead. UI thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "config/app_context.h"

namespace shell::gtk {

class Automation {
public:
    virtual ~Automation() = default;

    // Whether WebDriver drives this run: the web context then allows remote control, the views are
    // made for it, and a session closing a view destroys its window.
    virtual bool drives_views() const = 0;
    // The web context that the views share has been made; `main_view` gives the main window's view,
    // or null once that window is gone.
    virtual void web_context_made(WebKitWebContext* context, const config::Identity& identity,
                                  std::function<WebKitWebView*()> main_view) = 0;
    // A later launch's command line has arrived, before the host hears of it.
    virtual void second_launch_arrived() = 0;
    // The own launch's start-up (windows and set-up step) has succeeded.
    virtual void start_done() = 0;
};

// `args` is the process's command line.
std::unique_ptr<Automation> make_automation(const std::vector<std::string>& args);

}  // namespace shell::gtk
