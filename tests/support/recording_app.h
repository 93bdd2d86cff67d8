#pragma once
// A stand-in for the running shell that remembers what the code under test asked of it: events
// emitted, operations on windows, shortcuts registered. The shared-object registry and the task
// runtime are the real ones, since commands and set-up depend on their exact behaviour.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace test_support {

// One window: its actions are journaled in call order; the two queries answer what the test set.
class FakeWindow final : public shell::Window {
public:
    explicit FakeWindow(std::string label);

    // A query answer, or an error value to make the query fail.
    void answer_visible(shell::Result<bool> answer);
    void answer_focused(shell::Result<bool> answer);

    // From now on every action throws std::runtime_error with this text, as a backend whose window
    // system went away might, from a frame that holds an UnwindMarker.
    void throw_on_actions(std::string what);

    std::vector<std::string> actions() const;
    std::size_t rule_count() const;
    // Runs the rules attached to this window, as the shell does for an event of the window.
    shell::WindowEvent raise(shell::WindowEventKind kind);

protected:
    void perform(shell::WindowOp op) override;
    shell::Result<bool> query_visible() override;
    shell::Result<bool> query_focused() override;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_actions;
    std::optional<std::string> m_thrown_by_actions;
    shell::Result<bool> m_visible = false;
    shell::Result<bool> m_focused = false;
};

struct EmittedEvent {
    std::optional<std::string> target;  // the label for emit_to; none for emit to every page
    std::string name;
    shell::Json payload;

    bool operator==(const EmittedEvent&) const = default;
};

struct RegisteredShortcut {
    shell::ShortcutRequest request;
    shell::ShortcutPressed on_press;
    shell::ShortcutOutcome on_outcome;
};

// Runs on an inline UI thread: every thread counts as the UI thread, so what the shell would queue
// to its event loop happens at once.
class RecordingApp final : public shell::App {
public:
    RecordingApp();

    std::shared_ptr<shell::Window> window(std::string_view label) override;
    shell::StateRegistry& state() override { return m_state; }
    shell::Runtime& runtime() override { return *m_runtime; }
    std::vector<std::string> args() const override;
    // Tells the outcome at once, as a key grab does, unless decide_shortcuts_later() was called.
    void register_shortcut(const shell::ShortcutRequest& shortcut, shell::ShortcutPressed on_press,
                           shell::ShortcutOutcome on_outcome) override;
    shell::Result<std::filesystem::path> app_data_dir() const override;
    shell::Result<void> open_url(const std::string& url) override;
    // A real deep-link facility for the program's scheme.
    shell::DeepLinkFacility* deep_links() override { return &m_deep_links; }

    // Adds a window under `label` and hands it back for the test to steer and inspect.
    std::shared_ptr<FakeWindow> add_window(std::string label);
    std::shared_ptr<FakeWindow> fake_window(std::string_view label) const;

    void set_args(std::vector<std::string> args);
    void set_app_data_dir(shell::Result<std::filesystem::path> folder);
    // From now on register_shortcut refuses with this text, as when another program holds the keys.
    void refuse_shortcuts(std::string error_text);
    // From now on register_shortcut tells no outcome: the test does, through the shortcut's
    // on_outcome, as a desktop that asks the user does later.
    void decide_shortcuts_later();
    // From now on delivering the event `name` throws std::runtime_error with this text, from a
    // frame that holds an UnwindMarker, so that whatever emits it throws.
    void throw_on_event(std::string name, std::string what);

    // Ends the runtime and drops the tasks still on it (endless job loops hold the application and
    // would keep it alive). Nothing may use the runtime afterwards.
    void stop_runtime();

    // Returns once the work queued on the runtime's in-order strand so far has run and been released,
    // so that no task still holds this application when the test lets go of it.
    void wait_for_in_order_work();

    std::vector<EmittedEvent> events() const;
    std::vector<RegisteredShortcut> shortcuts() const;
    std::vector<int> exit_codes() const;
    std::vector<std::string> opened_urls() const;

protected:
    void deliver_event(const std::optional<std::string>& label, const std::string& event,
                       const std::string& payload_json) override;
    void exit_now(int code) override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> m_windows;
    std::vector<EmittedEvent> m_events;
    std::vector<RegisteredShortcut> m_shortcuts;
    std::optional<std::string> m_shortcut_refusal;
    bool m_shortcuts_decided_later = false;
    std::map<std::string, std::string, std::less<>> m_thrown_by_events;
    std::vector<std::string> m_args{"pavlune"};
    shell::Result<std::filesystem::path> m_data_dir = orvenko::fail("no data folder set by the test");
    std::vector<int> m_exit_codes;
    std::vector<std::string> m_opened_urls;
    shell::StateRegistry m_state;
    shell::DeepLinkFacility m_deep_links{{"orvenko-pavlune"}};
    std::unique_ptr<shell::Runtime> m_runtime = std::make_unique<shell::Runtime>(1, 1);
};

}  // namespace test_support
