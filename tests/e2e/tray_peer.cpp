// The tray host of the end-to-end tests' private bus: it takes the program's icon as the
// StatusNotifierWatcher does and, as a host would, reads the icon's menu when the icon registers and
// again each time the menu announces changed items (dbusmenu's ItemsPropertiesUpdated). Each reading
// is one line on standard output: "menu " and the entries' texts joined by "|". A line "click {text}"
// on its standard input clicks the entry of the icon's menu with that label, as a user choosing it
// does. It ends when its standard input closes.

#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "tray_host.h"

namespace {

GDBusConnection* session_bus = nullptr;

std::string menu_path(const std::string& service) {
    GVariant* reply = g_dbus_connection_call_sync(
        session_bus, service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (!reply) return "/";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string path =
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH) ? g_variant_get_string(value, nullptr) : "/";
    g_variant_unref(value);
    g_variant_unref(reply);
    return path;
}

struct Icon {
    std::string service;
    std::string path;
};

void print_menu(const Icon& icon) {
    std::string error;
    auto entries = test_support::read_tray_menu(session_bus, icon.service, icon.path, error);
    std::string line = "menu ";
    if (!entries) line = "menu-error " + error;
    for (std::size_t i = 0; entries && i < entries->size(); ++i) line += (i ? "|" : "") + (*entries)[i].text;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Each icon that registered, for as long as the peer runs.
std::list<Icon> icons;

// On the main thread: the entry labelled `label` (a check item's without its "[x] " mark) of the
// icon that registered last.
void click(const std::string& label) {
    if (icons.empty()) return;
    const Icon& icon = icons.back();
    std::string error;
    auto entries = test_support::read_tray_menu(session_bus, icon.service, icon.path, error);
    auto id = entries ? test_support::tray_entry_id(*entries, label) : std::nullopt;
    if (!id) {
        std::fprintf(stderr, "tray_peer: no menu entry %s\n", label.c_str());
        return;
    }
    g_dbus_connection_call(session_bus, icon.service.c_str(), icon.path.c_str(), "com.canonical.dbusmenu", "Event",
                           test_support::tray_click_parameters(*id), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           nullptr, nullptr);
}

// On the main thread: the icon's menu, now and at each change.
gboolean take_icon(gpointer data) {
    auto* icon = static_cast<Icon*>(data);
    icon->path = menu_path(icon->service);
    g_dbus_connection_signal_subscribe(
        session_bus, icon->service.c_str(), "com.canonical.dbusmenu", "ItemsPropertiesUpdated", icon->path.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
            print_menu(*static_cast<Icon*>(data));
        },
        icon, nullptr);
    print_menu(*icon);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    session_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    test_support::RecordingWatcher watcher([](const std::string& service) {
        // The list is only touched on the main thread, where take_icon runs.
        g_main_context_invoke(
            nullptr,
            [](gpointer name) -> gboolean {
                std::unique_ptr<std::string> service(static_cast<std::string*>(name));
                return take_icon(&icons.emplace_back(Icon{*service, {}}));
            },
            new std::string(service));
    });
    if (!session_bus || !watcher.owned()) {
        std::fprintf(stderr, "tray_peer: the watcher's name is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(
        input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](GIOChannel* channel, GIOCondition, gpointer loop) -> gboolean {
            gchar* line = nullptr;
            if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
                std::string command(line);
                g_free(line);
                if (command.ends_with('\n')) command.pop_back();
                if (command.starts_with("click ")) click(command.substr(6));
                return G_SOURCE_CONTINUE;
            }
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_io_channel_unref(input);
    g_main_loop_unref(loop);
    return 0;
}
