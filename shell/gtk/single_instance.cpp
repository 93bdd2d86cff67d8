#include "shell/gtk/single_instance.h"

#include "base/glib_error.h"
#include "base/log.h"

namespace shell::gtk {

SingleInstance::SingleInstance(GApplication* application, OwnLaunch on_own_launch, SecondLaunch on_second_launch)
    : m_application(application),
      m_on_own_launch(std::move(on_own_launch)),
      m_on_second_launch(std::move(on_second_launch)) {
    m_command_line = orvenko::glib::connect_signal(application, "command-line", on_command_line, this);
}

SingleInstance::Outcome SingleInstance::claim(int argc, char** argv) {
    GError* raw = nullptr;
    if (!g_application_register(m_application, nullptr, &raw)) {
        orvenko::glib::GErrorPtr error(raw);
        orvenko::log::target("orvenko_core")
            .warn("single instance unavailable ({}); running on its own", orvenko::glib_error(error.get()).message);
        g_application_set_flags(m_application,
                                GApplicationFlags(g_application_get_flags(m_application) | G_APPLICATION_NON_UNIQUE));
        return Outcome::Running;
    }
    if (!g_application_get_is_remote(m_application)) return Outcome::Running;
    // Another instance runs: running the application here sends it our command line and returns.
    g_application_run(m_application, argc, argv);
    return Outcome::HandedOver;
}

gint SingleInstance::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto* self = static_cast<SingleInstance*>(data);
    if (g_application_command_line_get_is_remote(command_line)) {
        int argc = 0;
        orvenko::glib::GStrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
        std::vector<std::string> args(argv.get(), argv.get() + argc);
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        if (self->m_on_second_launch) self->m_on_second_launch(std::move(args), cwd ? cwd : "");
        return 0;
    }
    if (!self->m_started) {
        self->m_started = true;
        self->m_on_own_launch();
    }
    return 0;
}

}  // namespace shell::gtk
