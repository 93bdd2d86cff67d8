#include "shell/gtk/page_window.h"

#include <fmt/format.h>

#include "shell/gtk/ui_thread.h"

namespace shell::gtk {

namespace {

// Posts a window operation to the UI thread unless already there; a window destroyed in between
// is skipped.
template <class Op>
Result<void> on_ui(const std::shared_ptr<Window>& handle, Op op) {
    run_on_ui([handle, op] {
        auto* window = static_cast<PageWindow*>(handle.get());
        if (window->alive()) op(window->gtk_window());
    });
    return {};
}

Result<bool> query(const PageWindow& window, bool (*ask)(GtkWindow*)) {
    if (!on_ui_thread()) return std::unexpected(Error{"window queries are answered on the UI thread only"});
    if (!window.alive()) return std::unexpected(Error{"window " + window.label() + " is gone"});
    return ask(window.gtk_window());
}

void apply_background(GtkWindow* window, WebKitWebView* view, const config::Rgba& color) {
    GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
    // The GTK window paints the theme's grey until the page's first frame unless told otherwise.
    auto css = fmt::format("window {{ background-color: rgba({},{},{},{}); }}", color.red, color.green,
                           color.blue, color.alpha / 255.0);
    auto provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

std::shared_ptr<PageWindow> PageWindow::create(const config::WindowSpec& spec, WebKitWebView* view,
                                               GdkPixbuf* icon, const std::optional<SavedWindowState>& saved) {
    auto window = std::make_shared<PageWindow>(spec, view, icon, saved);
    window->m_self = window;
    return window;
}

PageWindow::PageWindow(const config::WindowSpec& spec, WebKitWebView* view, GdkPixbuf* icon,
                       const std::optional<SavedWindowState>& saved)
    : m_label(spec.label), m_view(view) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, std::string(spec.title).c_str());
    int width = saved && saved->width ? *saved->width : spec.width;
    int height = saved && saved->height ? *saved->height : spec.height;
    gtk_window_set_default_size(m_window, width, height);
    if (spec.min_width && spec.min_height) {
        GdkGeometry hints{};
        hints.min_width = *spec.min_width;
        hints.min_height = *spec.min_height;
        gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    bool restore_position = saved && saved->x && saved->y;
    if (restore_position)
        gtk_window_move(m_window, *saved->x, *saved->y);
    else if (spec.center)
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(m_window, spec.resizable);
    gtk_window_set_decorated(m_window, spec.decorations);
    gtk_window_set_keep_above(m_window, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(m_window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(m_window, spec.skip_taskbar);
    if (icon) gtk_window_set_icon(m_window, icon);
    apply_background(m_window, view, spec.background_color);

    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    // "is-active" follows the real keyboard focus of the toplevel; the raw focus events also fire
    // while a global shortcut's key grab is active, which is no loss of focus.
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(on_active_changed), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
}

PageWindow::~PageWindow() {
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

std::shared_ptr<Window> PageWindow::self_handle() { return m_self.lock(); }

Result<void> PageWindow::show() {
    return on_ui(self_handle(), [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}
Result<void> PageWindow::hide() {
    return on_ui(self_handle(), [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}
Result<void> PageWindow::unminimize() {
    return on_ui(self_handle(), [](GtkWindow* w) { gtk_window_deiconify(w); });
}
Result<void> PageWindow::minimize() {
    return on_ui(self_handle(), [](GtkWindow* w) { gtk_window_iconify(w); });
}
Result<void> PageWindow::set_focus() {
    return on_ui(self_handle(), [](GtkWindow* w) { gtk_window_present(w); });
}
Result<void> PageWindow::start_dragging() {
    return on_ui(self_handle(), [](GtkWindow* w) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return;
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
    });
}

Result<bool> PageWindow::is_visible() {
    return query(*this, [](GtkWindow* w) -> bool { return gtk_widget_get_visible(GTK_WIDGET(w)); });
}
Result<bool> PageWindow::is_focused() {
    return query(*this, [](GtkWindow* w) -> bool { return gtk_window_is_active(w); });
}

void PageWindow::on_event(WindowEventRule rule) { m_rules.push_back(std::move(rule)); }

SavedWindowState PageWindow::current_state() const {
    SavedWindowState state;
    if (!m_window) return state;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(m_window, &width, &height);
    gtk_window_get_position(m_window, &x, &y);
    state.width = width;
    state.height = height;
    state.x = x;
    state.y = y;
    return state;
}

void PageWindow::dispatch(WindowEvent& event) {
    for (auto& rule : shared_rules) rule(event);
    for (auto& rule : m_rules) rule(event);
}

gboolean PageWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<PageWindow*>(self);
    WindowEvent event{WindowEventKind::CloseRequested, window->self_handle()};
    window->dispatch(event);
    return event.prevent_close;
}

void PageWindow::on_active_changed(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<PageWindow*>(self);
    bool active = gtk_window_is_active(window->m_window);
    WindowEvent event{active ? WindowEventKind::FocusGained : WindowEventKind::FocusLost, window->self_handle()};
    window->dispatch(event);
}

void PageWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<PageWindow*>(self);
    window->m_window = nullptr;
    window->m_view = nullptr;
}

}  // namespace shell::gtk
