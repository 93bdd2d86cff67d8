#pragma once
// The few raw X11 requests the tests need that xdotool does not offer.

#include <string>

namespace test_support {

// Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
void request_close(const std::string& window_id);

// The size limits a window asks the window manager for (WM_NORMAL_HINTS); 0 where it sets none.
struct SizeHints {
    int min_width = 0, min_height = 0;
    int max_width = 0, max_height = 0;
};
SizeHints size_hints(const std::string& window_id);

// Where the window's content lies on the screen and how large it is.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometry(const std::string& window_id);

// The window's class (WM_CLASS), by which a desktop finds the desktop entry of an X11 window.
struct WindowClass {
    std::string instance, name;
    bool operator==(const WindowClass&) const = default;
};
WindowClass window_class(const std::string& window_id);

// The X11 modifier bits, without pulling X11's macros into test files.
inline constexpr unsigned kShiftMask = 1u << 0;
inline constexpr unsigned kControlMask = 1u << 2;

// Holds a key combination on the root window, as another program's global shortcut would.
class KeyGrab {
public:
    KeyGrab(unsigned modifiers, const char* key_name);
    ~KeyGrab();
    bool held() const { return m_held; }

private:
    void* m_display = nullptr;
    bool m_held = false;
};

}  // namespace test_support
