#pragma once
// Assembling the shell: facilities in the caller's order, the command handler, shared state, the
// set-up step and window-event rules, then a build step that can fail. Called on the process's
// first thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "shell/shell.h"
#include "shell/window_state.h"

namespace shell {

enum class PageHook { Off, On };

using SecondLaunchCallback =
    std::function<void(const std::shared_ptr<App>&, std::vector<std::string> args, std::string cwd)>;
using SetupStep = std::function<Result<void>(const std::shared_ptr<App>&)>;

class Application {
public:
    virtual ~Application() = default;
    // Starts the event loop; the process ends through App::exit or an abort.
    [[noreturn]] virtual void run() = 0;
};

class Builder {
public:
    virtual ~Builder() = default;
    virtual Builder& single_instance(SecondLaunchCallback on_second_launch) = 0;
    virtual Builder& deep_links() = 0;
    virtual Builder& url_opener(PageHook hook) = 0;
    virtual Builder& global_shortcuts() = 0;
    virtual Builder& window_state(unsigned kinds, std::string file_name) = 0;
    virtual Builder& command_handler(CommandHandler handler) = 0;
    virtual StateRegistry& state() = 0;
    virtual Builder& setup(SetupStep step) = 0;
    virtual Builder& on_window_event(WindowEventRule rule) = 0;
    // Checks what the windows need (a display, the web-view runtime), takes the single-instance name
    // and, for a second launch, forwards the arguments and ends the process with 0.
    virtual Result<std::unique_ptr<Application>> build(const config::AppContext& context) = 0;
};

// The platform's builder.
std::unique_ptr<Builder> make_builder(int argc, char** argv);

}  // namespace shell
