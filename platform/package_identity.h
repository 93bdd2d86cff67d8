#pragma once
// Whether the program runs with package identity: on Linux, inside a Flatpak sandbox.

namespace platform {

bool running_packaged();

}  // namespace platform
