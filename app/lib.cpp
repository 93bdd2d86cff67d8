/*
 * Describes the application to the core: its product identity, its spec with the two table
 * schemas, the quick-add shortcut and its auto-hidden window, and the builder step that installs
 * the command handler. run builds the configuration on a separate thread with a large stack, then
 * hands the spec, the configuration and the builder step to core_run.
 */
#include "app/lib.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include <pthread.h>

#include "app/dispatch.h"
#include "app/schema.h"
#include "config/app_context.h"
#include "core/lib.h"
#include "core/startup.h"

namespace pavlune {

namespace {

constexpr std::size_t kConfigurationStack = 8 * 1024 * 1024;

// The configuration is built on a thread of its own with a large stack, as its tables are big
// on some platforms; the first thread only waits for it.
config::AppContext build_configuration(std::string_view web_origin) {
    // Job lives on the calling thread's stack and reaches the new thread through a pointer; the
    // join below keeps it alive until that thread has finished.
    struct Job {
        std::string origin;
        std::optional<config::AppContext> result;
    } job{std::string(web_origin), std::nullopt};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kConfigurationStack);
    pthread_t thread;
    int error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto* job = static_cast<Job*>(data);
            job->result = config::make_app_context(config::embedded_assets(), job->origin);
            return nullptr;
        },
        &job);
    // Destroying the attributes after creation does not affect a thread already created with them.
    pthread_attr_destroy(&attributes);
    // Without that thread no configuration can be built, so the process ends with status 1.
    if (error != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
        std::exit(1);
    }
    // The result is read only after the join, once the thread has filled it in.
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

}  // namespace

orvenko::ProductInfo make_product() {
    return orvenko::ProductInfo::make("pavlune", "Pavlune", "#C4572A", "🍳", "Turn what you have into dinner.",
                                      "orvenko-pavlune");
}

orvenko::AppSpec make_app_spec() {
    // Schemas run in this order: favorites first, then shopping_items.
    return orvenko::AppSpec{
        .product = make_product(),
        .schema = {std::string(kFavoritesSchema), std::string(kShoppingItemsSchema)},
        .jobs = {},
        .shortcuts = {{.accelerator = "CmdOrCtrl+Shift+A",
                       .handler = std::make_shared<const orvenko::AppHandler>(on_quick_add_shortcut)}},
        .auto_hide = {"quickadd"},
        .on_deep_link = nullptr,
        .on_ready = std::nullopt,
    };
}

shell::Builder& configure_builder(shell::Builder& builder) {
    builder.command_handler(invoke_dispatch);
    return builder;
}

void on_quick_add_shortcut(const std::shared_ptr<shell::App>& app) {
    // Toggles the window first, then sends the focus event to it; the result of the emit is
    // ignored.
    orvenko::toggle_window(*app, "quickadd");
    (void)app->emit_to("quickadd", "quickadd-focus", nullptr);
}

void run(int argc, char** argv) {
    auto spec = make_app_spec();
    // The product's base is used as the web origin of the configuration.
    auto configuration = build_configuration(spec.product.base);
    orvenko::core_run(std::move(spec), std::move(configuration), configure_builder, argc, argv);
}

}  // namespace pavlune
