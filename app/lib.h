#pragma once
// The kitchen application's entry: its identity and description for the core, its builder step
// and its small handlers.

#include <memory>

#include "core/app_spec.h"
#include "shell/builder.h"

namespace pavlune {

// Never returns while the program runs.
[[noreturn]] void run(int argc, char** argv);

orvenko::ProductInfo make_product();
orvenko::AppSpec make_app_spec();
shell::Builder& configure_builder(shell::Builder& builder);

void on_quick_add_shortcut(const std::shared_ptr<shell::App>& app);

}  // namespace pavlune
