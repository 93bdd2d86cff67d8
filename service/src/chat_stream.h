#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "fault.h"

namespace pavlune::service {

// One write to the socket, i.e. one HTTP chunk.
struct StreamChunk {
    std::string bytes;
    milliseconds pause_before{0};
};

struct StreamPlan {
    std::vector<StreamChunk> chunks;
    // Drop the connection after the last chunk instead of ending the body.
    bool cut = false;
};

// "data: {"delta":...}\n\n"; the JSON keeps non-ASCII as raw UTF-8.
std::string event_block(std::string_view delta);

// One block per chunk, shaped by the chat faults (cut, splitblock, splitutf8,
// slow, stall, notjson).
StreamPlan plan_chat_stream(const std::vector<std::string>& deltas, const Fault& fault);

}  // namespace pavlune::service
