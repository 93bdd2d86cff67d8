#pragma once
// One program window: a GtkWindow holding one web view that shows one embedded page.

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_context.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/window_state.h"
#include "shell/shell.h"

namespace shell::gtk {

class PageWindow final : public Window {
public:
    // UI thread. The window takes the floating reference of `view`.
    static std::shared_ptr<PageWindow> create(const config::WindowSpec& spec, WebKitWebView* view,
                                              GdkPixbuf* icon, const std::optional<SavedWindowState>& saved);
    PageWindow(const config::WindowSpec& spec, WebKitWebView* view, GdkPixbuf* icon,
               const std::optional<SavedWindowState>& saved);
    ~PageWindow() override;

    const std::string& label() const override { return m_label; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> unminimize() override;
    Result<void> minimize() override;
    Result<void> set_focus() override;
    Result<void> start_dragging() override;
    Result<bool> is_visible() override;
    Result<bool> is_focused() override;
    void on_event(WindowEventRule rule) override;

    // UI thread.
    GtkWindow* gtk_window() const { return m_window; }
    WebKitWebView* view() const { return m_view; }
    const std::string& page_uri() const { return m_page_uri; }
    bool alive() const { return m_window != nullptr; }
    SavedWindowState current_state() const;
    // Rules registered on the builder see every window's events; the window's own rules see its own.
    void dispatch(WindowEvent& event);
    std::vector<WindowEventRule> shared_rules;

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_active_changed(GObject*, GParamSpec*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    std::shared_ptr<Window> self_handle();

    std::string m_label;
    std::string m_page_uri;
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    std::vector<WindowEventRule> m_rules;
    std::weak_ptr<Window> m_self;
};

}  // namespace shell::gtk
