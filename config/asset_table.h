#pragma once
// The front end's built files, compiled into the program.

#include <span>
#include <string_view>

namespace config {

struct EmbeddedFile {
    std::string_view path;  // without the leading "/", e.g. "assets/lib-abc123.js"
    std::string_view content_type;
    std::span<const unsigned char> bytes;
};

using AssetTable = std::span<const EmbeddedFile>;

// Generated at build time from the front end's dist folder.
AssetTable embedded_assets();

}  // namespace config
