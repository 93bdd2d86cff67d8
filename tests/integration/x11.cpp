/*
 * Raw Xlib requests for the window tests, with window ids parsed from decimal strings by
 * std::stoul. Each function opens its own Connection and returns default values, zeros or empty
 * strings, when no display opens or a request fails. KeyGrab instead keeps its connection for its
 * whole life, because X releases a client's grabs when that client disconnects.
 */
#include "x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace test_support {

namespace {

// One connection per request: the tests ask rarely, and nothing is left open between cases.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

}  // namespace

void request_close(const std::string& window_id) {
    Connection x;
    Display* display = x.display;
    if (!display) return;
    Window window = std::stoul(window_id);
    XEvent event{};
    // The message a window manager's close button sends: WM_PROTOCOLS carrying WM_DELETE_WINDOW,
    // so the program handles a close instead of its window being destroyed.
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, X delivers the event to the client that created the window; XSync
    // flushes it before the connection closes.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

SizeHints size_hints(const std::string& window_id) {
    Connection x;
    SizeHints hints;
    if (!x.display) return hints;
    XSizeHints raw{};
    long supplied = 0;
    if (!XGetWMNormalHints(x.display, std::stoul(window_id), &raw, &supplied)) return hints;
    // Only flagged limits are copied, so the main window, which has a minimum of 780×540 and no
    // maximum, reads back a maximum of 0×0.
    if (raw.flags & PMinSize) hints.min_width = raw.min_width, hints.min_height = raw.min_height;
    if (raw.flags & PMaxSize) hints.max_width = raw.max_width, hints.max_height = raw.max_height;
    return hints;
}

WindowClass window_class(const std::string& window_id) {
    Connection x;
    WindowClass result;
    XClassHint hint{};
    if (!x.display || !XGetClassHint(x.display, std::stoul(window_id), &hint)) return result;
    result = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return result;
}

Geometry geometry(const std::string& window_id) {
    Connection x;
    Geometry result;
    if (!x.display) return result;
    Window window = std::stoul(window_id);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.display, window, &attributes)) return result;
    Window child = 0;
    // The attributes' x and y are relative to the parent, which is a frame under a window manager;
    // translating the origin to the root gives the content's place on the screen.
    XTranslateCoordinates(x.display, window, DefaultRootWindow(x.display), 0, 0, &result.x, &result.y, &child);
    result.width = attributes.width;
    result.height = attributes.height;
    return result;
}

namespace {

// Xlib reports a refused XGrabKey later, through the error handler; BadAccess means another client
// holds the combination.
int grab_failed = 0;
int note_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) grab_failed = 1;
    return 0;
}

}  // namespace

KeyGrab::KeyGrab(unsigned modifiers, const char* key_name) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    m_display = display;
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key_name));
    grab_failed = 0;
    auto previous = XSetErrorHandler(note_error);
    // X matches modifiers exactly, so the combination is also grabbed with Caps Lock and Mod2 set.
    for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(display, code, modifiers | lock, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    // XSync waits until every error has reached note_error before the handler is restored and the
    // flag is read.
    XSync(display, False);
    XSetErrorHandler(previous);
    m_held = grab_failed == 0;
}

KeyGrab::~KeyGrab() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

}  // namespace test_support
