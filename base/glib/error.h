#pragma once
// A GError as an Error: its message, its code and its domain's quark. The GError itself stays with
// its owner.

#include <glib.h>

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace orvenko {

static_assert(sizeof(GQuark) == sizeof(std::uint32_t));

inline Error glib_error(const GError* error, std::string_view otherwise = "unknown error") {
    if (error == nullptr) return Error(std::string(otherwise));
    return Error(error->message ? error->message : std::string(otherwise), Domain::GLib, error->code, error->domain);
}

// True for the GError `code` of the GError domain `quark`, as g_error_matches() asks.
inline bool glib_error_is(const Error& error, GQuark quark, int code) {
    return error.domain == Domain::GLib && error.glib_quark == quark && error.code == code;
}

}  // namespace orvenko
