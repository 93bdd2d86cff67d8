#include "tests/support/recording_app.h"

namespace test_support {

FakeWindow::FakeWindow(std::string label) : m_label(std::move(label)) {}

shell::Result<void> FakeWindow::act(std::string name) {
    std::scoped_lock lock(m_mutex);
    m_actions.push_back(std::move(name));
    if (m_fail_actions) return std::unexpected(shell::Error{"window operation refused"});
    return {};
}

shell::Result<bool> FakeWindow::is_visible() {
    std::scoped_lock lock(m_mutex);
    return m_visible;
}

shell::Result<bool> FakeWindow::is_focused() {
    std::scoped_lock lock(m_mutex);
    return m_focused;
}

void FakeWindow::on_event(shell::WindowEventRule rule) {
    std::scoped_lock lock(m_mutex);
    m_rules.push_back(std::move(rule));
}

void FakeWindow::answer_visible(shell::Result<bool> answer) {
    std::scoped_lock lock(m_mutex);
    m_visible = std::move(answer);
}

void FakeWindow::answer_focused(shell::Result<bool> answer) {
    std::scoped_lock lock(m_mutex);
    m_focused = std::move(answer);
}

void FakeWindow::fail_actions() {
    std::scoped_lock lock(m_mutex);
    m_fail_actions = true;
}

std::vector<std::string> FakeWindow::actions() const {
    std::scoped_lock lock(m_mutex);
    return m_actions;
}

std::size_t FakeWindow::rule_count() const {
    std::scoped_lock lock(m_mutex);
    return m_rules.size();
}

shell::WindowEvent FakeWindow::raise(shell::WindowEventKind kind) {
    std::vector<shell::WindowEventRule> rules;
    {
        // Rules act on the window, so they run without the lock.
        std::scoped_lock lock(m_mutex);
        rules = m_rules;
    }
    shell::WindowEvent event{.kind = kind, .window = shared_from_this()};
    for (auto& rule : rules) rule(event);
    return event;
}

RecordingApp::RecordingApp() = default;

std::shared_ptr<shell::Window> RecordingApp::window(std::string_view label) { return fake_window(label); }

shell::Result<void> RecordingApp::emit(std::string_view event, const shell::Json& payload) {
    std::scoped_lock lock(m_mutex);
    m_events.push_back({std::nullopt, std::string(event), payload});
    return {};
}

shell::Result<void> RecordingApp::emit_to(std::string_view label, std::string_view event, const shell::Json& payload) {
    std::scoped_lock lock(m_mutex);
    m_events.push_back({std::string(label), std::string(event), payload});
    return {};
}

std::vector<std::string> RecordingApp::args() const {
    std::scoped_lock lock(m_mutex);
    return m_args;
}

shell::Result<void> RecordingApp::register_shortcut(const std::string& accelerator, std::function<void()> on_press) {
    std::scoped_lock lock(m_mutex);
    if (m_shortcut_refusal) return std::unexpected(shell::Error{*m_shortcut_refusal});
    m_shortcuts.push_back({accelerator, std::move(on_press)});
    return {};
}

shell::Result<std::filesystem::path> RecordingApp::app_data_dir() const {
    std::scoped_lock lock(m_mutex);
    return m_data_dir;
}

void RecordingApp::exit(int code) {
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

}  // namespace test_support
