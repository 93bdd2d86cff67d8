// For machines and test programs where nothing starts programs at login.

#include "platform/autostart.h"

namespace platform {

namespace {

constexpr const char* kUnavailable = "start at login is not available here";

}  // namespace

orvenko::Result<std::filesystem::path> running_program() { return orvenko::fail(kUnavailable); }
orvenko::Result<std::filesystem::path> autostart_folder() { return orvenko::fail(kUnavailable); }
orvenko::Result<bool> autostart_entry_enabled(std::string_view) { return orvenko::fail(kUnavailable); }
orvenko::Result<void> write_autostart_entry(std::string_view, std::string_view, const std::vector<std::string>&) {
    return orvenko::fail(kUnavailable);
}
orvenko::Result<void> remove_autostart_entry(std::string_view) { return orvenko::fail(kUnavailable); }
orvenko::Result<PortalAutostart> request_portal_autostart(bool, std::string_view, const std::vector<std::string>&) {
    return orvenko::fail(kUnavailable);
}

}  // namespace platform
