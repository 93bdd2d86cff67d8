// Without a desktop there is no web-view runtime to load.

#include "platform/web_runtime.h"

namespace platform {

bool web_runtime_loadable() { return false; }

}  // namespace platform
