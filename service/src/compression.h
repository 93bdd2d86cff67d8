#pragma once

#include <string>
#include <string_view>

namespace pavlune::service {

// True when an Accept-Encoding header value lets us answer with gzip
// ("gzip", "x-gzip" or "*", without q=0).
bool accepts_gzip(std::string_view accept_encoding);

std::string gzip(std::string_view data);

// zlib stream (RFC 1950) of `data`, as PNG wants it.
std::string zlib_deflate(std::string_view data);

}  // namespace pavlune::service
