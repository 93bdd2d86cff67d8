#pragma once
// How the program names itself to the desktop services that the core asks on the user's behalf:
// notification servers and the keep-awake peers. They are asked from any thread, and keep-awake
// also from commands that take no shared object, so the application's identity is handed over once
// for the process: core_run installs it from the AppSpec's product and the configuration before it
// builds the shell.

#include <string>

namespace orvenko {

struct DesktopIdentity {
    // The display name a notification and a keep-awake request carry.
    std::string name;
    // The application id: the name of the program's desktop entry and of its icon.
    std::string app_id;
};

// Replaces the identity in force. Any thread.
void install_desktop_identity(DesktopIdentity identity);

// The identity in force: empty until one is installed. Any thread.
DesktopIdentity desktop_identity();

}  // namespace orvenko
