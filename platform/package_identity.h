#pragma once
// Whether the program runs with package identity: on Linux, inside a Flatpak sandbox.

#include <optional>
#include <string>

namespace platform {

bool running_packaged();

// The package's application id (the sandbox's application name); none outside a sandbox.
std::optional<std::string> package_app_id();

}  // namespace platform
