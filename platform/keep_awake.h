#pragma once
// The system's request to keep the display and the system awake. The request is held for as long
// as the object lives; make and drop it on the same thread.

#include <memory>
#include <string_view>

namespace platform {

class AwakeRequest {
public:
    virtual ~AwakeRequest() = default;
};

// Never fails: a system that refuses the request yields an object that holds nothing.
std::unique_ptr<AwakeRequest> hold_awake(std::string_view application, std::string_view reason);

}  // namespace platform
