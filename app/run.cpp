#include "app/run.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include <pthread.h>

#include "app/app_spec.h"
#include "base/fatal.h"
#include "config/app_context.h"
#include "core/run.h"

namespace pavlune {

namespace {

constexpr std::size_t kConfigurationStack = 8 * 1024 * 1024;

// The configuration is built on a thread of its own with a large stack, as its tables are big
// on some platforms; the first thread only waits for it.
config::AppContext build_configuration(std::string_view web_origin) {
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
            orvenko::fatal::run_or_end({"thread", "configuration"}, [data] {
                auto* job = static_cast<Job*>(data);
                job->result = config::make_app_context(config::embedded_assets(), job->origin);
            });
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
        std::exit(1);
    }
    pthread_join(thread, nullptr);
    return std::move(*job.result);
}

}  // namespace

void run(int argc, char** argv) {
    auto spec = make_app_spec();
    auto configuration = build_configuration(spec.product.base);
    orvenko::core_run(std::move(spec), std::move(configuration), configure_builder, argc, argv);
}

}  // namespace pavlune
