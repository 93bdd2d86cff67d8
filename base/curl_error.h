#pragma once
// libcurl's failure as an Error: the transfer's own error text when it wrote one, else the code's.

#include <curl/curl.h>

#include <string_view>

#include "base/error.h"

namespace orvenko {

inline Error curl_error(CURLcode code, std::string_view detail = {}) {
    return Error(detail.empty() ? std::string(curl_easy_strerror(code)) : std::string(detail), Domain::Curl,
                 static_cast<int>(code));
}

}  // namespace orvenko
