#pragma once
// The few raw X11 requests the tests need that xdotool does not offer.

#include <string>

namespace pavlune::testing {

// Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
void request_close(const std::string& window_id);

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

}  // namespace pavlune::testing
