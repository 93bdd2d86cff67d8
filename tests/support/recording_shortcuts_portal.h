#pragma once
// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts, with the registry
// of programs outside a sandbox, org.freedesktop.host.portal.Registry) on the test's private bus, as
// a desktop's portal offers them: it records who registered and what was asked for, answers as the
// test says, and reports a press of a bound shortcut when the test asks.

#include <mutex>
#include <string>
#include <vector>

#include "bus_service.h"

namespace test_support {

class RecordingShortcutsPortal {
public:
    enum class Answer {
        Binds,                 // binds the keys asked for
        BindsOtherKeys,        // binds "Alt+Shift+Q" instead
        Declines,              // the user says no in the desktop's dialog
        NeverAnswers,          // a portal that is stuck: no call is ever answered
        HasNoGlobalShortcuts,  // an older portal, without the interface or the registry
        BindsWithTheSession,   // binds what CreateSession's options ask and answers with it, as some do
    };

    struct Shortcut {
        std::string id, description, preferred_trigger;
        bool operator==(const Shortcut&) const = default;
    };

    explicit RecordingShortcutsPortal(Answer answer = Answer::Binds);

    bool owned() const { return m_service.owned(); }
    // The methods called, in order.
    std::vector<std::string> calls();
    std::vector<std::string> registered_app_ids();
    // The shortcuts of every BindShortcuts call, in order.
    std::vector<Shortcut> bind_requests();
    // The shortcuts in the options of every CreateSession call, and the session tokens, in order.
    std::vector<Shortcut> session_requests();
    std::vector<std::string> session_tokens();
    // Reports a press of `id` in the last session made, with `token` as its activation token where
    // it is not empty. Any thread.
    void activate(const std::string& id, const std::string& token = "");
    // Closes the last session made, as a desktop does that ends it; while `hold_sessions` is on,
    // later CreateSession calls wait, until it is turned off. Any thread.
    void close_session();
    void hold_sessions(bool hold);
    // Tells the last session made that the user bound `id` to `trigger`. Any thread.
    void change_trigger(const std::string& id, const std::string& trigger);

private:
    void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void create_session(GVariant* parameters, GDBusMethodInvocation* invocation);
    void bind_shortcuts(GVariant* parameters, GDBusMethodInvocation* invocation);
    // The shortcuts of a call's list, recorded in `record`, and the list that binds them.
    GVariant* bound_list(GVariantIter* shortcuts, std::vector<Shortcut>& record);
    // Returns the request's object path, then answers on it.
    void respond(GDBusMethodInvocation* invocation, const std::string& token, guint32 response, GVariant* results);

    const Answer m_answer;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_app_ids;
    std::vector<Shortcut> m_bind_requests;
    std::vector<Shortcut> m_session_requests;
    std::vector<std::string> m_session_tokens;
    std::string m_session;
    bool m_hold_sessions = false;
    // Calls kept unanswered: all of a stuck portal's, until it goes, and the sessions held.
    struct Unanswered {
        std::vector<GDBusMethodInvocation*> calls;
        ~Unanswered() {
            for (auto* call : calls) g_object_unref(call);
        }
    } m_unanswered, m_held;
    // Last, so that it stops answering before the state above goes.
    BusService m_service;
};

}  // namespace test_support
