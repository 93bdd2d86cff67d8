#pragma once
// Tells whether the frame an exception left was unwound: a frame that throws holds a marker, whose
// destructor writes kUnwound to standard error.

#include <cstdio>

namespace test_support {

inline constexpr const char* kUnwound = "a frame was unwound";

struct UnwindMarker {
    UnwindMarker() = default;
    UnwindMarker(const UnwindMarker&) = delete;
    UnwindMarker& operator=(const UnwindMarker&) = delete;
    ~UnwindMarker() { std::fprintf(stderr, "%s\n", kUnwound); }
};

}  // namespace test_support
