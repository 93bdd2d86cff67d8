/*
 * Asks GDK where the pointer of the default display's seat is on screen.
 */
#include "shell/gtk/pointer.h"

#include <gdk/gdk.h>

namespace shell::gtk {

std::optional<ScreenPoint> pointer_position() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // A missing display, seat or pointer each ends in none.
    if (!pointer) return std::nullopt;
    ScreenPoint at;
    gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
    return at;
}

}  // namespace shell::gtk
