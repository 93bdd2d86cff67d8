// The windows' web views come from WebKitGTK: the runtime is there when its library loads and
// answers for its version.

#include "platform/web_runtime.h"

#include <dlfcn.h>

namespace platform {

bool web_runtime_loadable() {
    // Loaded once, never unloaded: the library starts threads of its own as it loads, and unmapping
    // it under them would crash the process. The program links it anyway, so this only counts up.
    void* library = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) return false;
    bool answers = dlsym(library, "webkit_get_major_version") != nullptr;
    dlclose(library);
    return answers;
}

}  // namespace platform
