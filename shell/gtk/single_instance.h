#pragma once
// Single instance on the session bus: the first launch owns the application identifier's name; a
// later launch hands its arguments and working directory to it and ends. UI thread.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "base/error.h"
#include "base/glib/ptr.h"

namespace shell::gtk {

class SingleInstance {
public:
    using OwnLaunch = std::function<void()>;
    using SecondLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;

    // How long a later launch waits for the instance that holds the name to take its arguments.
    static constexpr std::chrono::seconds kHandOverLimit{10};

    // `on_own_launch` runs once the application runs with this process's own command line;
    // `on_second_launch` for each later launch that handed its arguments over.
    SingleInstance(GApplication* application, OwnLaunch on_own_launch, SecondLaunch on_second_launch);

    enum class Outcome { Running, HandedOver };
    // Takes the bus name. When another instance holds it, forwards this process's arguments to it and
    // answers HandedOver; the caller then ends the process with 0. An instance that holds the name
    // but does not take the arguments within the limit is an error: running beside it would make a
    // second copy on the same data. Only without a session bus does the program run on its own.
    orvenko::Result<Outcome> claim(int argc, char** argv);

private:
    static gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);

    GApplication* m_application;
    OwnLaunch m_on_own_launch;
    SecondLaunch m_on_second_launch;
    bool m_started = false;
    orvenko::glib::SignalConnection m_command_line;
};

}  // namespace shell::gtk
