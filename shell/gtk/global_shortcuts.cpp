#include "shell/gtk/global_shortcuts.h"

#include <gdk/gdkx.h>

#include "shell/gtk/key_grab_shortcuts.h"
#include "shell/gtk/portal_shortcuts.h"

namespace shell::gtk {

std::unique_ptr<GlobalShortcuts> make_global_shortcuts(std::string app_id, UserActivations& activations) {
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) return std::make_unique<KeyGrabShortcuts>();
    return std::make_unique<PortalShortcuts>(std::move(app_id), activations);
}

}  // namespace shell::gtk
