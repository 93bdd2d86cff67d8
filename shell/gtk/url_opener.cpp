/*
 * Opens an address with the desktop's default handler for its scheme, once the opener is enabled
 * and the address matches one of its patterns.
 */
#include "shell/gtk/url_opener.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include "base/glib_error.h"
#include "base/glib_ptr.h"
#include "shell/url_policy.h"

namespace shell::gtk {

orvenko::Result<void> UrlOpener::open(std::string_view url) const {
    // A disabled opener refuses every address with the same code as an address outside the
    // patterns.
    if (!m_enabled || !url_allowed(url, m_patterns))
        return orvenko::fail(
            fmt::format("URL not allowed by the opener: {} (only mailto:, tel:, http: and https:)", url),
            orvenko::Code::UrlNotAllowed);
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &raw)) {
        orvenko::glib::GErrorPtr error(raw);
        return orvenko::fail(orvenko::glib_error(error.get()));
    }
    return {};
}

}  // namespace shell::gtk
