#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "pavlune/service/service.h"

namespace pavlune::service {

// --host H --port P --data DIR --cert FILE --key FILE --fault SPEC
Result<ServiceConfig> parse_command_line(std::span<const std::string_view> args);

inline constexpr std::string_view usage =
    "usage: pavlune-service [--host 127.0.0.1] [--port 8787] [--data DIR]\n"
    "                       [--cert FILE --key FILE] [--fault SPEC]\n";

}  // namespace pavlune::service
