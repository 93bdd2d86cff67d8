// The program users run: no remote control and no test switches.

#include "shell/gtk/automation.h"

namespace shell::gtk {

namespace {

class NoAutomation final : public Automation {
public:
    bool drives_views() const override { return false; }
    void web_context_made(WebKitWebContext*, const config::Identity&, std::function<WebKitWebView*()>) override {}
    void second_launch_arrived() override {}
    void start_done() override {}
};

}  // namespace

std::unique_ptr<Automation> make_automation(const std::vector<std::string>&) {
    return std::make_unique<NoAutomation>();
}

}  // namespace shell::gtk
