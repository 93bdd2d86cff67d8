#pragma once
// The core's start-up: assembles the shell with its facilities and builds it.

#include <functional>

#include "config/app_context.h"
#include "core/app_spec.h"
#include "shell/builder.h"

namespace orvenko {

using ConfigureBuilder = std::function<shell::Builder&(shell::Builder&)>;

// Called once on the process's first thread; never returns.
[[noreturn]] void core_run(AppSpec spec, config::AppContext configuration, ConfigureBuilder configure_builder, int argc,
                           char** argv);

}  // namespace orvenko
