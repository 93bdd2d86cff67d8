// For machines and test programs without a keep-awake service.

#include "platform/keep_awake.h"

namespace platform {

namespace {

std::unique_ptr<AwakeRequest> unavailable(const WhyNotAwake& why_not) {
    why_not(orvenko::Error("keep-awake is not available here"));
    return std::make_unique<AwakeRequest>();
}

}  // namespace

std::unique_ptr<AwakeRequest> hold_display_awake(std::string_view, std::string_view, WhyNotAwake why_not) {
    return unavailable(why_not);
}

std::unique_ptr<AwakeRequest> hold_system_awake(std::string_view, std::string_view, WhyNotAwake why_not) {
    return unavailable(why_not);
}

}  // namespace platform
