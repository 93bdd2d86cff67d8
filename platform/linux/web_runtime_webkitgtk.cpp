// The windows' web views come from WebKitGTK: the runtime is there when its library loads and
// answers for its version.

#include "platform/web_runtime.h"

#include <dlfcn.h>

namespace platform {

bool web_runtime_loadable() {
    void* library = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return false;
    bool answers = dlsym(library, "webkit_get_major_version") != nullptr;
    dlclose(library);
    return answers;
}

}  // namespace platform
