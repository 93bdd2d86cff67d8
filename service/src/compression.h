#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pavlune::service {

// True when an Accept-Encoding header value lets us answer with gzip
// ("gzip", "x-gzip" or "*", without q=0).
bool accepts_gzip(std::string_view accept_encoding);

std::string gzip(std::string_view data);

// A gzip stream made piece by piece, for bodies too large to hold.
class GzipStream {
public:
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // The compressed bytes that `data` adds; `finish` gives the stream's end.
    std::string add(std::string_view data);
    std::string finish();

private:
    std::string run(std::string_view data, int flush);
    struct State;
    std::unique_ptr<State> m_state;
};

// zlib stream (RFC 1950) of `data`, as PNG wants it.
std::string zlib_deflate(std::string_view data);

}  // namespace pavlune::service
