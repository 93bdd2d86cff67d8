// For machines and test programs without a notification server.

#include "platform/notifications.h"

namespace platform {

orvenko::Result<void> show_notification(const Notification&, std::function<void()>) {
    return orvenko::fail("notifications are not available here");
}

}  // namespace platform
