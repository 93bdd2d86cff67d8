/*
 * Each call the BusService receives goes to answer(). An Inhibit is counted at once, but it is
 * answered only after m_grant_after, and only then does it get the next cookie and join the set in
 * force. Any other call is taken as UnInhibit: it drops its cookie and is answered at once. After
 * each reply, changed() passes the count in force to the test's callback. The counters and the
 * cookie set are shared with the test's thread under m_mutex.
 */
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

RecordingScreenSaver::RecordingScreenSaver(std::chrono::milliseconds grant_after,
                                           std::function<void(std::size_t)> on_change)
    : m_grant_after(grant_after),
      m_on_change(std::move(on_change)),
      m_service("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kIntrospection,
                BusService::InvocationHandler(
                    [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                        answer(method, parameters, invocation);
                    })) {}

std::size_t RecordingScreenSaver::in_force() {
    std::scoped_lock lock(m_mutex);
    return m_cookies.size();
}

int RecordingScreenSaver::inhibit_calls() {
    std::scoped_lock lock(m_mutex);
    return m_inhibits;
}

int RecordingScreenSaver::granted() {
    std::scoped_lock lock(m_mutex);
    // Cookies are issued 1, 2, 3 and so on, one per answered Inhibit, so the last one equals the
    // count granted. It stays 3 after three answers even if some were handed back.
    return static_cast<int>(m_next_cookie);
}

void RecordingScreenSaver::answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "Inhibit") {
        {
            std::scoped_lock lock(m_mutex);
            ++m_inhibits;
        }
        // The cookie is taken inside the deferred reply, so a request is neither granted nor in
        // force before its answer. The count of calls above already includes it while it waits.
        m_service.answer_after(m_grant_after, invocation, [this](GDBusMethodInvocation* later) {
            guint32 cookie = 0;
            {
                std::scoped_lock lock(m_mutex);
                // The pre-increment makes the first cookie 1, never 0.
                cookie = ++m_next_cookie;
                m_cookies.insert(cookie);
            }
            g_dbus_method_invocation_return_value(later, g_variant_new("(u)", cookie));
            // Called outside the lock because changed() reads in_force(), which locks m_mutex
            // again; std::mutex is not recursive.
            changed();
        });
        return;
    }
    guint32 cookie = 0;
    g_variant_get(parameters, "(u)", &cookie);
    {
        std::scoped_lock lock(m_mutex);
        // Erasing a cookie that is not in force, or one handed back twice, changes nothing and
        // still gets a reply.
        m_cookies.erase(cookie);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    changed();
}

void RecordingScreenSaver::changed() {
    if (m_on_change) m_on_change(in_force());
}

}  // namespace test_support
