#include "tests/support/recording_app.h"

#include <future>
#include <stdexcept>

#include "tests/support/unwind_marker.h"

namespace test_support {

namespace {

std::string_view name_of(shell::WindowOp op) {
    switch (op) {
    case shell::WindowOp::Show: return "show";
    case shell::WindowOp::Hide: return "hide";
    case shell::WindowOp::Unminimize: return "unminimize";
    case shell::WindowOp::Minimize: return "minimize";
    case shell::WindowOp::SetFocus: return "set_focus";
    case shell::WindowOp::StartDragging: return "start_dragging";
    }
    return "?";
}

}  // namespace

FakeWindow::FakeWindow(std::string label)
    : shell::Window(std::move(label), std::make_shared<shell::InlineUiThread>()) {}

void FakeWindow::perform(shell::WindowOp op) {
    std::scoped_lock lock(m_mutex);
    if (m_thrown_by_actions) {
        const UnwindMarker marker;
        throw std::runtime_error(*m_thrown_by_actions);
    }
    m_actions.emplace_back(name_of(op));
}

void FakeWindow::throw_on_actions(std::string what) {
    std::scoped_lock lock(m_mutex);
    m_thrown_by_actions = std::move(what);
}

shell::Result<bool> FakeWindow::query_visible() {
    std::scoped_lock lock(m_mutex);
    return m_visible;
}

shell::Result<bool> FakeWindow::query_focused() {
    std::scoped_lock lock(m_mutex);
    return m_focused;
}

void FakeWindow::answer_visible(shell::Result<bool> answer) {
    std::scoped_lock lock(m_mutex);
    m_visible = std::move(answer);
}

void FakeWindow::answer_focused(shell::Result<bool> answer) {
    std::scoped_lock lock(m_mutex);
    m_focused = std::move(answer);
}

std::vector<std::string> FakeWindow::actions() const {
    std::scoped_lock lock(m_mutex);
    return m_actions;
}

std::size_t FakeWindow::rule_count() const { return rules_attached(); }

shell::WindowEvent FakeWindow::raise(shell::WindowEventKind kind) {
    shell::WindowEvent event{.kind = kind, .window = shared_from_this()};
    dispatch(event);
    return event;
}

RecordingApp::RecordingApp() : shell::App(std::make_shared<shell::InlineUiThread>()) {}

std::shared_ptr<shell::Window> RecordingApp::window(std::string_view label) { return fake_window(label); }

void RecordingApp::deliver_event(const std::optional<std::string>& label, const std::string& event,
                                 const std::string& payload_json) {
    std::scoped_lock lock(m_mutex);
    if (auto thrown = m_thrown_by_events.find(event); thrown != m_thrown_by_events.end()) {
        const UnwindMarker marker;
        throw std::runtime_error(thrown->second);
    }
    m_events.push_back({label, event, shell::Json::parse(payload_json)});
}

std::vector<std::string> RecordingApp::args() const {
    std::scoped_lock lock(m_mutex);
    return m_args;
}

void RecordingApp::register_shortcut(const shell::ShortcutRequest& shortcut, shell::ShortcutPressed on_press,
                                     shell::ShortcutOutcome on_outcome) {
    std::optional<orvenko::Result<void>> outcome;
    {
        std::scoped_lock lock(m_mutex);
        if (m_shortcut_refusal)
            outcome = orvenko::fail(*m_shortcut_refusal);
        else if (!m_shortcuts_decided_later)
            outcome = orvenko::Result<void>{};
        if (!m_shortcut_refusal) m_shortcuts.push_back({shortcut, std::move(on_press), on_outcome});
    }
    if (outcome) on_outcome(std::move(*outcome));
}

void RecordingApp::decide_shortcuts_later() {
    std::scoped_lock lock(m_mutex);
    m_shortcuts_decided_later = true;
}

shell::Result<std::filesystem::path> RecordingApp::app_data_dir() const {
    std::scoped_lock lock(m_mutex);
    return m_data_dir;
}

shell::Result<void> RecordingApp::open_url(const std::string& url) {
    std::scoped_lock lock(m_mutex);
    m_opened_urls.push_back(url);
    return {};
}

void RecordingApp::exit_now(int code) {
    std::scoped_lock lock(m_mutex);
    m_exit_codes.push_back(code);
}

std::shared_ptr<FakeWindow> RecordingApp::add_window(std::string label) {
    auto window = std::make_shared<FakeWindow>(label);
    std::scoped_lock lock(m_mutex);
    m_windows.insert_or_assign(std::move(label), window);
    return window;
}

std::shared_ptr<FakeWindow> RecordingApp::fake_window(std::string_view label) const {
    std::scoped_lock lock(m_mutex);
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

void RecordingApp::set_args(std::vector<std::string> args) {
    std::scoped_lock lock(m_mutex);
    m_args = std::move(args);
}

void RecordingApp::set_app_data_dir(shell::Result<std::filesystem::path> folder) {
    std::scoped_lock lock(m_mutex);
    m_data_dir = std::move(folder);
}

void RecordingApp::refuse_shortcuts(std::string error_text) {
    std::scoped_lock lock(m_mutex);
    m_shortcut_refusal = std::move(error_text);
}

void RecordingApp::throw_on_event(std::string name, std::string what) {
    std::scoped_lock lock(m_mutex);
    m_thrown_by_events.insert_or_assign(std::move(name), std::move(what));
}

void RecordingApp::stop_runtime() { m_runtime.reset(); }

void RecordingApp::wait_for_in_order_work() {
    std::promise<void> passed;
    asio::post(m_runtime->in_order(), [&passed] { passed.set_value(); });
    passed.get_future().wait();
}

std::vector<EmittedEvent> RecordingApp::events() const {
    std::scoped_lock lock(m_mutex);
    return m_events;
}

std::vector<RegisteredShortcut> RecordingApp::shortcuts() const {
    std::scoped_lock lock(m_mutex);
    return m_shortcuts;
}

std::vector<int> RecordingApp::exit_codes() const {
    std::scoped_lock lock(m_mutex);
    return m_exit_codes;
}

std::vector<std::string> RecordingApp::opened_urls() const {
    std::scoped_lock lock(m_mutex);
    return m_opened_urls;
}

}  // namespace test_support
