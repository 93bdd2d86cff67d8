// Where no package system is known, the program never runs packaged.

#include "platform/package_identity.h"

namespace platform {

bool running_packaged() { return false; }
std::optional<std::string> package_app_id() { return std::nullopt; }

}  // namespace platform
