#pragma once
// Answers the pages' requests to their own origin from the embedded files. Any thread.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_context.h"

namespace shell {

struct AssetAnswer {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    // Points into the embedded table for a file found; holds the error text for a failure.
    std::span<const unsigned char> body;
    std::string error_text;
};

AssetAnswer serve_embedded_file(const config::AppContext& context, std::string_view request_path);

}  // namespace shell
