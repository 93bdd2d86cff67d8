#pragma once
// The identity the program's start-up hands to the core's desktop services, for tests that call
// those services without starting the program.

#include <string>

#include "config/build_info.h"
#include "core/desktop_identity.h"

namespace test_support {

inline void install_program_identity() {
    orvenko::install_desktop_identity(
        {.name = std::string(config::kProductName), .app_id = std::string(config::kApplicationId)});
}

}  // namespace test_support
