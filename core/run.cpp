#include "core/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/fatal.h"
#include "base/log.h"
#include "core/deep_links.h"
#include "core/desktop_identity.h"
#include "core/setup.h"
#include "core/startup.h"

namespace orvenko {

void core_run(AppSpec spec, config::AppContext configuration, ConfigureBuilder configure_builder, int argc,
              char** argv) {
    log::install();
    fatal::install_terminate_handler();
    const std::string brand(spec.product.brand);
    install_desktop_identity({.name = brand, .app_id = std::string(configuration.identity.identifier)});

    auto builder = shell::make_builder(argc, argv);
    builder
        ->single_instance(
            [on_deep_link = spec.on_deep_link](const std::shared_ptr<shell::App>& app, std::vector<std::string> args,
                                               std::string) { on_second_instance(app, args, on_deep_link); })
        .deep_links()
        .url_opener(shell::PageHook::On)
        .global_shortcuts()
        .window_state(shell::kWindowSize | shell::kWindowPosition, ".window-state.json");

    configure_builder(*builder);

    std::vector<JobSpec> jobs = std::move(spec.jobs);
    std::optional<AppHandler> on_ready = std::move(spec.on_ready);
    auto setup = std::make_shared<CoreSetup>(spec, std::string(configuration.identity.version), std::move(jobs),
                                             std::move(on_ready));
    builder->setup([setup](const std::shared_ptr<shell::App>& app) { return (*setup)(app); });
    builder->on_window_event(hide_main_on_close);

    auto application = builder->build(configuration);
    if (!application) {
        log::target(log::kCoreTarget).error("startup failed: {}", application.error().message);
        if (application.error().is(Code::NoDisplay)) {
            // Nothing could show a dialog, and the web-view runtime is not at fault: one line for
            // whoever started the program from a terminal, whatever the log filter lets through.
            std::fprintf(stderr, "%s: %s\n", brand.c_str(), application.error().message.c_str());
        } else {
            webview2_failure_dialog(brand, application.error().message);
        }
        std::exit(1);
    }
    (*application)->run();
    std::abort();  // run() ends the process itself
}

}  // namespace orvenko
