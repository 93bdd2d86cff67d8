/*
 * Reads the wall clock as milliseconds since the Unix epoch, truncated.
 */
#include "base/clock.h"

#include <chrono>

namespace orvenko {

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace orvenko
