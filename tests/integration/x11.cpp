#include "x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pavlune::testing {

void request_close(const std::string& window_id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    Window window = std::stoul(window_id);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
}

namespace {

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
    for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(display, code, modifiers | lock, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    m_held = grab_failed == 0;
}

KeyGrab::~KeyGrab() {
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

}  // namespace pavlune::testing
