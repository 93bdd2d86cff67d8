#pragma once
// What an application hands to the core at start-up.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/jobs.h"
#include "core/product.h"
#include "shell/shell.h"

namespace orvenko {

using AppHandler = std::function<void(const std::shared_ptr<shell::App>&)>;
using DeepLinkHandler = std::function<void(const std::shared_ptr<shell::App>&, const std::string& url)>;

struct ShortcutSpec {
    std::string accelerator;
    std::shared_ptr<const AppHandler> handler;
    // For a desktop that binds the shortcut itself and lists it in its settings (the portal of a
    // Wayland desktop): the name it keeps the user's choice under, and the words it shows.
    std::string id;
    std::string description;
};

struct AppSpec {
    ProductInfo product;
    std::vector<std::string> schema;
    std::vector<JobSpec> jobs;
    std::vector<ShortcutSpec> shortcuts;
    std::vector<std::string> auto_hide;
    std::shared_ptr<const DeepLinkHandler> on_deep_link;
    std::optional<AppHandler> on_ready;
};

}  // namespace orvenko
