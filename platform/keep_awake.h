#pragma once
// The system's request to keep the display and the system awake. The request is held for as long
// as the object lives; make and drop it on the same thread.

#include <memory>
#include <string_view>

#include "base/error.h"

namespace platform {

class AwakeRequest {
public:
    virtual ~AwakeRequest() = default;
};

// The request, or why the system would not take it.
orvenko::Result<std::unique_ptr<AwakeRequest>> hold_awake(std::string_view application, std::string_view reason);

}  // namespace platform
