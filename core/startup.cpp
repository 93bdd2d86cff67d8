#include "core/startup.h"

#include <fmt/format.h>

#include "platform/failure_dialog.h"

namespace orvenko {

namespace {

constexpr std::string_view kRuntimePage = "https://webkitgtk.org/";

}  // namespace

void show_window(shell::App& app, std::string_view label) {
    auto window = app.window(label);
    if (!window) return;
    window->show();
    window->unminimize();
    window->set_focus();
}

void show_main(shell::App& app) {
    auto window = app.window("main");
    if (!window) return;
    window->unminimize();
    window->show();
    window->set_focus();
}

void toggle_window(shell::App& app, std::string_view label) {
    auto window = app.window(label);
    if (!window) return;
    auto visible = window->is_visible();
    if (!visible || !*visible) return show_window(app, label);
    auto focused = window->is_focused();
    if (!focused || !*focused) return show_window(app, label);
    window->hide();
}

void webview2_failure_dialog(std::string_view brand, std::string_view error) {
    // The program links the web-view runtime, so reaching this point means it is installed but
    // could not start a window.
    auto message = fmt::format(
        "{} couldn't start its window ({}).\n\nRepairing or reinstalling the WebKitGTK web-view runtime "
        "usually fixes this. Open the download page now?\n{}",
        brand, error, kRuntimePage);
    platform::ask_to_open_page(brand, message, kRuntimePage);
}

}  // namespace orvenko
