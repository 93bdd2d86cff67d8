#pragma once
// One program window: a GtkWindow holding one web view that shows one embedded page. Created and
// destroyed on the UI thread; its operations as shell::BackendWindow says.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_context.h"
#include "shell/backend.h"
#include "shell/gtk/hidden_window_keys.h"
#include "shell/gtk/keyboard_focus.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/user_activation.h"
#include "shell/gtk/webkit_ptr.h"

namespace shell::gtk {

// The least and greatest size the window manager lets the user give a window.
struct SizeLimits {
    GdkGeometry geometry{};
    GdkWindowHints mask = GdkWindowHints(0);
};

class PageWindow final : public BackendWindow {
public:
    // `activations` outlives the window.
    PageWindow(const config::WindowSpec& spec, std::unique_ptr<PageView> page, GdkPixbuf* icon,
               const Placement& placement, UserActivations& activations, std::shared_ptr<UiThread> ui);
    ~PageWindow() override;

    // UI thread.
    GtkWindow* gtk_window() const { return m_window.get(); }
    WebKitWebView* view() const { return m_page ? m_page->view() : nullptr; }
    // A WebDriver session closing the view destroys the window.
    void close_with_view();

protected:
    void perform(WindowOp op) override;
    Result<bool> query_visible() override;
    Result<bool> query_focused() override;

    // False once GTK has destroyed the window.
    bool alive_impl() const override { return m_alive; }
    SavedWindowState current_state_impl() const override;
    void run_script_impl(const std::string& script) override;
    void close_impl() override;

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
    void place_if_hidden();
    void place_for_the_monitors_of_now();
    void present();
    void on_focus_changed(bool focused);
    static void on_destroy(GtkWidget*, gpointer self);
    void begin_move_drag();
    std::unexpected<orvenko::Error> gone() const;

    std::unique_ptr<PageView> m_page;
    ToplevelPtr m_window;
    std::unique_ptr<KeyboardFocus> m_focus;
    std::unique_ptr<HiddenWindowKeys> m_hidden_keys;
    bool m_alive = true;
    const config::WindowSpec m_spec;
    UserActivations& m_activations;
    // False on a display that keeps windows' places to itself (Wayland).
    const bool m_places_known;
    const SizeLimits m_size_limits;
    // Where the window manager last showed the window's content and at what size; until then, what
    // it was created with.
    SavedWindowState m_last_shown;
    // Whether a window manager has said where it placed the window.
    bool m_placed_by_window_manager = false;
    orvenko::glib::SignalConnection m_delete_signal;
    orvenko::glib::SignalConnection m_configure_signal;
    orvenko::glib::SignalConnection m_destroy_signal;
    orvenko::glib::SignalConnection m_view_close_signal;
};

}  // namespace shell::gtk
