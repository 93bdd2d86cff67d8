#include "shell/gtk/page_window.h"

#include <fmt/format.h>

#include "base/fatal.h"
#include "shell/gtk/monitors.h"
#include "shell/gtk/pointer.h"
#include "shell/gtk/window_places.h"

namespace shell::gtk {

namespace {

void apply_background(GtkWindow* window, WebKitWebView* view, const config::Rgba& color) {
    GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
    // The GTK window paints the theme's grey until the page's first frame unless told otherwise.
    auto css = fmt::format("window {{ background-color: rgba({},{},{},{}); }}", color.red, color.green, color.blue,
                           color.alpha / 255.0);
    auto provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A window that cannot be resized has its configured size as both its least and its greatest size:
// that is what makes it fixed for the window manager. It stays resizable for GTK, which otherwise
// fixes it at the page's own natural size instead, whatever the configured size says.
SizeLimits size_limits(const config::WindowSpec& spec) {
    SizeLimits limits;
    if (!spec.resizable) {
        limits.geometry.min_width = limits.geometry.max_width = spec.width;
        limits.geometry.min_height = limits.geometry.max_height = spec.height;
        limits.mask = GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
    } else if (spec.min_width && spec.min_height) {
        limits.geometry.min_width = *spec.min_width;
        limits.geometry.min_height = *spec.min_height;
        limits.mask = GDK_HINT_MIN_SIZE;
    }
    return limits;
}

// The limits go to the window manager with the window's other hints, `more` among them.
void set_size_limits(GtkWindow* window, SizeLimits limits, GdkWindowHints more = GdkWindowHints(0)) {
    const auto mask = GdkWindowHints(limits.mask | more);
    if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &limits.geometry, mask);
}

// The gravity says which point of the window the window manager puts at the place it is asked
// for. A remembered place is that of the content, not of the frame around it: a configure event
// tells it as it is, and the window manager puts the content where it is asked to. The frame's
// place would have to be asked of the X server, whose answer is wrong while the window manager
// frames the window anew. A new place is that of the frame's top left corner, so that a frame the
// window gets only as it shows lies where the place was chosen for it.
GdkGravity gravity(Anchor anchor) { return anchor == Anchor::Content ? GDK_GRAVITY_STATIC : GDK_GRAVITY_NORTH_WEST; }

}  // namespace

PageWindow::PageWindow(const config::WindowSpec& spec, std::unique_ptr<PageView> page, GdkPixbuf* icon,
                       const Placement& placement, UserActivations& activations, std::shared_ptr<UiThread> ui)
    : BackendWindow(std::string(spec.label), std::move(ui)),
      m_page(std::move(page)),
      m_window(new_toplevel()),
      m_spec(spec),
      m_activations(activations),
      m_places_known(window_places_known(m_window.get())),
      m_size_limits(size_limits(spec)),
      m_last_shown{placement.width, placement.height, placement.x, placement.y} {
    GtkWindow* window = m_window.get();
    gtk_window_set_title(window, std::string(spec.title).c_str());
    gtk_window_set_default_size(window, placement.width, placement.height);
    set_size_limits(window, m_size_limits);
    gtk_window_set_decorated(window, spec.decorations);
    gtk_window_set_keep_above(window, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, spec.skip_taskbar);
    if (icon) gtk_window_set_icon(window, icon);
    apply_background(window, view(), spec.background_color);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view()));
    gtk_widget_show(GTK_WIDGET(view()));
    m_hidden_keys = std::make_unique<HiddenWindowKeys>(view());

    m_delete_signal = orvenko::glib::connect_signal(window, "delete-event", on_delete, this);
    m_configure_signal = orvenko::glib::connect_signal(window, "configure-event", on_configure, this);
    m_focus = std::make_unique<KeyboardFocus>(window, [this](bool focused) { on_focus_changed(focused); });
    m_destroy_signal = orvenko::glib::connect_signal(window, "destroy", on_destroy, this);
}

PageWindow::~PageWindow() {
    // The signals go before the window, so destroying it calls back into nothing.
    m_delete_signal.disconnect();
    m_configure_signal.disconnect();
    m_hidden_keys.reset();
    m_focus.reset();
    m_destroy_signal.disconnect();
    m_view_close_signal.disconnect();
    // A window GTK has destroyed already only needs its reference dropped.
    if (!m_alive) g_object_unref(m_window.release());
    m_window.reset();
    m_page.reset();
}

void PageWindow::close_with_view() {
    m_view_close_signal = orvenko::glib::connect_signal(
        view(), "close",
        +[](WebKitWebView*, gpointer window) {
            orvenko::fatal::run_or_end({"callback", "web view close"},
                                       [window] { gtk_widget_destroy(GTK_WIDGET(window)); });
        },
        m_window.get());
}

void PageWindow::close_impl() { gtk_widget_destroy(GTK_WIDGET(m_window.get())); }

void PageWindow::run_script_impl(const std::string& script) {
    webkit_web_view_evaluate_javascript(view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PageWindow::perform(WindowOp op) {
    if (!m_alive) return;
    GtkWindow* window = m_window.get();
    switch (op) {
    case WindowOp::Show:
        place_if_hidden();
        gtk_widget_show(GTK_WIDGET(window));
        break;
    case WindowOp::Hide: gtk_widget_hide(GTK_WIDGET(window)); break;
    case WindowOp::Unminimize: gtk_window_deiconify(window); break;
    case WindowOp::Minimize: gtk_window_iconify(window); break;
    case WindowOp::SetFocus: present(); break;
    case WindowOp::StartDragging: begin_move_drag(); break;
    }
}

// A window that the user summoned from another program shows the desktop's activation token, or the
// time of the act, so that the compositor lets it take the keyboard. GTK hands a token to the
// compositor as the window's startup id, and asks it to activate the shown window with it there and
// then; presenting on top would only ask again with a token of GTK's own, which no compositor that
// guards the focus honours.
void PageWindow::present() {
    GtkWindow* window = m_window.get();
    // Presenting shows a hidden window too.
    place_if_hidden();
    auto act = m_activations.take();
    if (!act) return gtk_window_present(window);
    if (act->token.empty()) return gtk_window_present_with_time(window, act->timestamp);
    gtk_window_set_startup_id(window, act->token.c_str());
}

void PageWindow::begin_move_drag() {
    if (auto at = pointer_position()) gtk_window_begin_move_drag(m_window.get(), 1, at->x, at->y, GDK_CURRENT_TIME);
}

Result<bool> PageWindow::query_visible() {
    if (!m_alive) return gone();
    return gtk_widget_get_visible(GTK_WIDGET(m_window.get()));
}

Result<bool> PageWindow::query_focused() {
    if (!m_alive) return gone();
    return m_focus->focused();
}

std::unexpected<orvenko::Error> PageWindow::gone() const { return orvenko::fail("window " + label() + " is gone"); }

void PageWindow::place_if_hidden() {
    if (!gtk_widget_get_visible(GTK_WIDGET(m_window.get()))) place_for_the_monitors_of_now();
}

// A window manager places a window anew at each show, while the user left it where they last saw
// it, or where the saved state says for a window not shown yet. That place is kept only where the
// window still fits the monitors there are now: the one it was on may have gone while it was hidden
// or before its first show. Else the window opens as a new one would, on the monitor under the
// pointer, at a size that fits that monitor.
void PageWindow::place_for_the_monitors_of_now() {
    if (!m_places_known) return;
    GtkWindow* window = m_window.get();
    const auto monitors = current_monitors();
    if (monitors.empty()) return;
    const Placement placement = place_window(m_spec, m_last_shown, monitors, monitor_at_pointer());
    if (!placement.x || !placement.y) return;
    if (placement.width != m_last_shown.width || placement.height != m_last_shown.height)
        gtk_window_resize(window, placement.width, placement.height);
    gtk_window_set_gravity(window, gravity(placement.anchor));
    // GTK takes a place for a hidden window only before its first show; after that, the window
    // shows where its X window was left, which is where it was hidden. So the X window is moved too.
    gtk_window_move(window, *placement.x, *placement.y);
    if (GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window)))
        gdk_window_move(shown, *placement.x, *placement.y);
    // Only a place the user chose is kept by every window manager; one the program asks for may be
    // placed anew.
    set_size_limits(window, m_size_limits, GDK_HINT_USER_POS);
}

SavedWindowState PageWindow::current_state_impl() const { return m_last_shown; }

// A configure event of a shown window says its size, and where its content is. The window manager
// tells where it put the window in configure events of its own (synthetic ones); the X server's
// others say where the window is at the moment GDK asks, which, while the window manager frames it
// anew after a quick hide and show, may be 0,0. Without a window manager they are all there is, and
// exact. A Wayland compositor tells no client where its windows are (GTK says 0,0): there only the
// size counts, and the places an X11 session saved stay as they are.
gboolean PageWindow::on_configure(GtkWidget* widget, GdkEvent* event, gpointer self) {
    orvenko::fatal::run_or_end({"callback", "window configured"}, [widget, self, event] {
        auto* window = static_cast<PageWindow*>(self);
        if (!gtk_widget_get_mapped(widget)) return;
        const GdkEventConfigure& placed = event->configure;
        // The size a window manager gives a maximised or tiled window is the screen's, not the one
        // the user gave it.
        constexpr auto kNotItsOwnSize =
            GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);
        if (GdkWindow* shown = gtk_widget_get_window(widget); shown && (gdk_window_get_state(shown) & kNotItsOwnSize))
            return;
        window->m_last_shown.width = placed.width;
        window->m_last_shown.height = placed.height;
        if (!window->m_places_known) return;
        if (placed.send_event) window->m_placed_by_window_manager = true;
        if (placed.send_event || !window->m_placed_by_window_manager) {
            window->m_last_shown.x = placed.x;
            window->m_last_shown.y = placed.y;
        }
    });
    return FALSE;
}

gboolean PageWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    return orvenko::fatal::run_or_end({"callback", "window close request"}, [self]() -> gboolean {
        auto* window = static_cast<PageWindow*>(self);
        WindowEvent event{WindowEventKind::CloseRequested, window->shared_from_this()};
        window->dispatch(event);
        return event.prevent_close;
    });
}

// Called by KeyboardFocus from its own callbacks, which guard it.
void PageWindow::on_focus_changed(bool focused) {
    WindowEvent event{focused ? WindowEventKind::FocusGained : WindowEventKind::FocusLost, shared_from_this()};
    dispatch(event);
}

void PageWindow::on_destroy(GtkWidget*, gpointer self) {
    orvenko::fatal::run_or_end({"callback", "window destroyed"},
                               [self] { static_cast<PageWindow*>(self)->m_alive = false; });
}

}  // namespace shell::gtk
