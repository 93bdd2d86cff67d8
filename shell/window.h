#pragma once
// One window of the program, found by its label. The operations may be called from any thread: off
// the UI thread they are queued to it, and a window that is gone by then is skipped, so they cannot
// fail. The two queries answer only on the UI thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "shell/ui_thread.h"

namespace shell {

using orvenko::Result;

enum class WindowEventKind { CloseRequested, FocusLost, FocusGained };

class Window;

struct WindowEvent {
    WindowEventKind kind;
    std::shared_ptr<Window> window;
    // Set by a rule to keep the window open on CloseRequested.
    bool prevent_close = false;
};

using WindowEventRule = std::function<void(WindowEvent&)>;

enum class WindowOp { Show, Hide, Unminimize, Minimize, SetFocus, StartDragging };

class Window : public std::enable_shared_from_this<Window> {
public:
    Window(std::string label, std::shared_ptr<UiThread> ui) : m_label(std::move(label)), m_ui(std::move(ui)) {}
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return m_label; }

    // Any thread.
    void show() { run(WindowOp::Show); }
    void hide() { run(WindowOp::Hide); }
    void unminimize() { run(WindowOp::Unminimize); }
    void minimize() { run(WindowOp::Minimize); }
    void set_focus() { run(WindowOp::SetFocus); }
    void start_dragging() { run(WindowOp::StartDragging); }
    void run(WindowOp op) {
        m_ui->run([self = shared_from_this(), op] { self->perform(op); });
    }

    // UI thread; elsewhere an error.
    Result<bool> is_visible() { return query(&Window::query_visible); }
    Result<bool> is_focused() { return query(&Window::query_focused); }

    // Attaches a rule that sees this window's events, after the rules attached before it. UI thread.
    void on_event(WindowEventRule rule) { m_rules.push_back(std::move(rule)); }

protected:
    // UI thread. A window that is gone does nothing.
    virtual void perform(WindowOp op) = 0;
    virtual Result<bool> query_visible() = 0;
    virtual Result<bool> query_focused() = 0;

    std::size_t rules_attached() const { return m_rules.size(); }
    // Runs the attached rules for one of this window's events. UI thread.
    void dispatch(WindowEvent& event) {
        for (auto& rule : m_rules) rule(event);
    }

private:
    Result<bool> query(Result<bool> (Window::*ask)()) {
        if (!m_ui->is_current()) return orvenko::fail("window queries are answered on the UI thread only");
        return (this->*ask)();
    }

    std::string m_label;
    std::shared_ptr<UiThread> m_ui;
    std::vector<WindowEventRule> m_rules;
};

}  // namespace shell
