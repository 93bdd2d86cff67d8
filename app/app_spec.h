#pragma once
// The kitchen application as the core sees it: its identity and description, its builder step and
// its small handlers.

#include <memory>

#include "core/app_spec.h"
#include "shell/builder.h"

namespace pavlune {

orvenko::ProductInfo make_product();
orvenko::AppSpec make_app_spec();
shell::Builder& configure_builder(shell::Builder& builder);

void on_quick_add_shortcut(const std::shared_ptr<shell::App>& app);
// Every deep link: logged, turned into a route and followed. UI thread.
void on_deep_link(const std::shared_ptr<shell::App>& app, const std::string& url);

}  // namespace pavlune
