#pragma once
// The desktop web-view shell as the core and the application see it. Nothing here names a GTK, GLib
// or WebKit type; shell/gtk/ is the one backend. Every method says from which thread it may be called.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/runtime.h"
#include "shell/state.h"

namespace shell {

using Json = nlohmann::ordered_json;

struct Error {
    std::string message;
};

// JSON text for a page: invalid UTF-8 in strings is replaced rather than thrown on.
std::string to_json_text(const nlohmann::ordered_json& value);

// Appends `text`, which must be valid UTF-8, as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

template <class T>
using Result = std::expected<T, Error>;

// One window of the program, found by its label. Operations may be called from any thread: off the
// UI thread they are forwarded to the event loop and report success at once. The two queries wait for
// an answer and are only meaningful on the UI thread.
enum class WindowEventKind { CloseRequested, FocusLost, FocusGained };

class Window;

struct WindowEvent {
    WindowEventKind kind;
    std::shared_ptr<Window> window;
    // Set by a rule to keep the window open on CloseRequested.
    bool prevent_close = false;
};

using WindowEventRule = std::function<void(WindowEvent&)>;

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> unminimize() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> start_dragging() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_focused() = 0;
    // Attaches a rule that sees this window's events only. UI thread.
    virtual void on_event(WindowEventRule rule) = 0;
};

// The running application as commands, handlers and jobs reach it. Copies of the shared pointer may
// be kept and used from any thread.
class App {
public:
    virtual ~App() = default;
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    // Events are delivered on the UI thread; emitting from elsewhere queues them in order.
    virtual Result<void> emit(std::string_view event, const Json& payload) = 0;
    virtual Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
    virtual StateRegistry& state() = 0;
    virtual Runtime& runtime() = 0;
    virtual std::vector<std::string> args() const = 0;
    // Registers one global shortcut; `on_press` runs on the UI thread at each press. UI thread.
    virtual Result<void> register_shortcut(const std::string& accelerator, std::function<void()> on_press) = 0;
    // The per-user data folder of the program (not created here).
    virtual Result<std::filesystem::path> app_data_dir() const = 0;
    // Runs the exit clean-up (window state saved, windows closed) and ends the process with `code`.
    virtual void exit(int code) = 0;
};

// Settles one page call exactly once, from any thread. A responder dropped unsettled rejects the
// call, so no page promise is ever left hanging.
class Responder {
public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void settle(bool ok, std::string json) = 0;
    };

    explicit Responder(std::shared_ptr<Sink> sink);
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) noexcept = default;
    ~Responder();

    void resolve(const Json& value);
    // Resolves with JSON text the caller has written itself, for replies too large to build as a tree.
    void resolve_json_text(std::string json);
    void reject(std::string_view text);
    bool settled() const { return !m_sink; }

private:
    std::shared_ptr<Sink> m_sink;
};

struct CommandCall {
    std::string name;
    Json payload;
    std::shared_ptr<App> app;
    std::string window_label;
    Responder responder;
};

// Returns false when the name is not one of the application's commands; the shell then rejects the
// call with "Command {} not found".
using CommandHandler = std::function<bool(CommandCall&)>;

}  // namespace shell
