#pragma once
// The system's requests to stay awake: one keeps the display on, the other holds off the system's
// suspend when the user is idle. A request is asked for when it is made and held from the system's
// grant until its object is dropped. The system may grant it late, after the caller stopped
// waiting or even after it let go: a grant that comes after the drop is handed back as it comes,
// so no request outlives its object. Make and drop it on the same thread, which may wait on the
// desktop's services meanwhile.

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace platform {

class AwakeRequest {
public:
    virtual ~AwakeRequest() = default;
};

// Told why a request is not held: the system turned it down, or gave no answer within a few
// seconds (a grant that comes later is still taken). Called, on a thread of the platform's or the
// caller's, only while the request's object lives.
using WhyNotAwake = std::function<void(const orvenko::Error& why)>;

// Keeps the screen saver and screen blanking away.
std::unique_ptr<AwakeRequest> hold_display_awake(std::string_view application, std::string_view reason,
                                                 WhyNotAwake why_not);

// Holds off suspend while the user is idle.
std::unique_ptr<AwakeRequest> hold_system_awake(std::string_view application, std::string_view reason,
                                                WhyNotAwake why_not);

}  // namespace platform
