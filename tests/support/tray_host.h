#pragma once
// What a tray host does on the test's private session bus: it takes the icons' registrations as the
// StatusNotifierWatcher and reads an icon's dbusmenu menu.

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "bus_service.h"

namespace test_support {

// Owns the watcher's name and records each registration: the service name the item gave.
class RecordingWatcher {
public:
    // `on_register` runs on the service's own thread with each registered service name.
    explicit RecordingWatcher(std::function<void(const std::string&)> on_register = {});

    bool owned() const { return m_service.owned(); }
    std::vector<std::string> items();

private:
    GVariant* answer(const std::string& method, GVariant* parameters);

    std::function<void(const std::string&)> m_on_register;
    std::mutex m_mutex;
    std::vector<std::string> m_items;
    // Last, so that it stops answering before the state above goes.
    BusService m_service;
};

struct TrayMenuEntry {
    int id;
    std::string text;  // "---" for a separator, "[x] "/"[ ] " before a check item's label
    bool operator==(const TrayMenuEntry&) const = default;
};
void PrintTo(const TrayMenuEntry& entry, std::ostream* out);

// The top level of the menu at `path` of `service`, as a host lays it out; none, with `error` set,
// when the menu does not answer.
std::optional<std::vector<TrayMenuEntry>> read_tray_menu(GDBusConnection* bus, const std::string& service,
                                                         const std::string& path, std::string& error);

// The id of the entry labelled `label` (a check item's label without its mark); none when no entry is.
std::optional<int> tray_entry_id(const std::vector<TrayMenuEntry>& entries, const std::string& label);

// The parameters of dbusmenu's Event call that a host sends when the user chooses entry `id`.
GVariant* tray_click_parameters(int id);

}  // namespace test_support
