#pragma once
// Single instance on the session bus: the first launch owns the application identifier's name; a
// later launch hands its arguments and working directory to it and ends. UI thread.

#include <functional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "base/glib_ptr.h"

namespace shell::gtk {

class SingleInstance {
public:
    using OwnLaunch = std::function<void()>;
    using SecondLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;

    // `on_own_launch` runs once the application runs with this process's own command line;
    // `on_second_launch` for each later launch that handed its arguments over.
    SingleInstance(GApplication* application, OwnLaunch on_own_launch, SecondLaunch on_second_launch);

    enum class Outcome { Running, HandedOver };
    // Takes the bus name. When another instance holds it, forwards this process's arguments to it and
    // answers HandedOver; the caller then ends the process with 0. Without a session bus the program
    // runs on its own.
    Outcome claim(int argc, char** argv);

private:
    static gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);

    GApplication* m_application;
    OwnLaunch m_on_own_launch;
    SecondLaunch m_on_second_launch;
    bool m_started = false;
    orvenko::glib::SignalConnection m_command_line;
};

}  // namespace shell::gtk
