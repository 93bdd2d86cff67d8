#pragma once
// The running application as commands, handlers and jobs reach it. The object lives until the
// process ends; a reference may be kept and used from any thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_text.h"
#include "shell/deep_link_facility.h"
#include "shell/runtime.h"
#include "shell/shortcut.h"
#include "shell/state.h"
#include "shell/ui_thread.h"
#include "shell/window.h"

namespace shell {

using orvenko::Json;

class App {
public:
    explicit App(std::shared_ptr<UiThread> ui) : m_ui(std::move(ui)) {}
    virtual ~App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    virtual std::shared_ptr<Window> window(std::string_view label) = 0;

    // Any thread. Events reach the pages on the UI thread in the order they were emitted; the
    // payload is written as text here, once for every page.
    void emit(std::string_view event, const Json& payload) { send(std::nullopt, event, payload); }
    void emit_to(std::string_view label, std::string_view event, const Json& payload) {
        send(std::string(label), event, payload);
    }

    virtual StateRegistry& state() = 0;
    virtual Runtime& runtime() = 0;
    virtual std::vector<std::string> args() const = 0;
    // Asks for one global shortcut; see shell/shortcut.h for when the two handlers run. UI thread.
    virtual void register_shortcut(const ShortcutRequest& shortcut, ShortcutPressed on_press,
                                   ShortcutOutcome on_outcome) = 0;
    // Hands a web, mail or telephone address to the desktop's default handler (the URL opener).
    // UI thread.
    virtual orvenko::Result<void> open_url(const std::string& url) = 0;
    // The per-user data folder of the program (not created here).
    virtual orvenko::Result<std::filesystem::path> app_data_dir() const = 0;

    // Runs the exit clean-up (window state saved, windows closed) and ends the process with `code`.
    // Any thread.
    void exit(int code) {
        m_ui->run([this, code] { exit_now(code); });
    }

    UiThread& ui_thread() const { return *m_ui; }
    // The same, for work that must reach the UI thread without holding the application.
    std::shared_ptr<UiThread> shared_ui_thread() const { return m_ui; }

    // The deep-link facility, when the builder asked for it. UI thread.
    virtual DeepLinkFacility* deep_links() { return nullptr; }

protected:
    // UI thread. `label` is none for every window's page.
    virtual void deliver_event(const std::optional<std::string>& label, const std::string& event,
                               const std::string& payload_json) = 0;
    // UI thread.
    virtual void exit_now(int code) = 0;

private:
    void send(std::optional<std::string> label, std::string_view event, const Json& payload) {
        m_ui->run([this, label = std::move(label), event = std::string(event), text = orvenko::to_json_text(payload)] {
            deliver_event(label, event, text);
        });
    }

    std::shared_ptr<UiThread> m_ui;
};

}  // namespace shell
