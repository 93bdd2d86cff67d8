#pragma once
// The wall clock every stored timestamp is read from.

#include <cstdint>

namespace orvenko {

// Milliseconds since 1970-01-01 UTC, truncated. Any thread.
std::int64_t now_ms();

}  // namespace orvenko
