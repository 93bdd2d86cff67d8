#pragma once
// A GError as an Error: its message and code. The GError itself stays with its owner.

#include <glib.h>

#include <string_view>

#include "base/error.h"

namespace orvenko {

inline Error glib_error(const GError* error, std::string_view otherwise = "unknown error") {
    if (error == nullptr) return Error(std::string(otherwise));
    return Error(error->message ? error->message : std::string(otherwise), error->code);
}

}  // namespace orvenko
