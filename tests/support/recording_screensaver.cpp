#include "recording_screensaver.h"

namespace test_support {

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
    <method name="UnInhibit"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

}  // namespace

RecordingScreenSaver::RecordingScreenSaver(std::function<void(std::size_t)> on_change)
    : m_on_change(std::move(on_change)),
      m_service(
          "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kIntrospection,
          [this](const std::string& method, GVariant* parameters, GError**) { return answer(method, parameters); }) {}

std::size_t RecordingScreenSaver::in_force() {
    std::scoped_lock lock(m_mutex);
    return m_cookies.size();
}

int RecordingScreenSaver::inhibit_calls() {
    std::scoped_lock lock(m_mutex);
    return m_inhibits;
}

GVariant* RecordingScreenSaver::answer(const std::string& method, GVariant* parameters) {
    GVariant* reply = nullptr;
    std::size_t now_in_force = 0;
    {
        std::scoped_lock lock(m_mutex);
        if (method == "Inhibit") {
            guint32 cookie = ++m_next_cookie;
            m_cookies.insert(cookie);
            ++m_inhibits;
            reply = g_variant_new("(u)", cookie);
        } else {
            guint32 cookie = 0;
            g_variant_get(parameters, "(u)", &cookie);
            m_cookies.erase(cookie);
        }
        now_in_force = m_cookies.size();
    }
    if (m_on_change) m_on_change(now_in_force);
    return reply;
}

}  // namespace test_support
