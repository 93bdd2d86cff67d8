#include "core/awake.h"

#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "base/log.h"
#include "platform/keep_awake.h"

namespace orvenko {

namespace {

// The sending end of the one-shot stop signal. A promise destroyed without a value wakes the
// receiver too, so the thread also ends if the sender is ever dropped unsent.
struct KeepAwakeSlot {
    std::mutex mutex;
    std::optional<std::promise<void>> stop;
};

KeepAwakeSlot& keep_awake_slot() {
    static KeepAwakeSlot slot;
    return slot;
}

// The request is made and cleared on this one thread, which lives exactly as long as keep-awake
// is on; a thread still finishing never clears the request of the one started after it.
void keep_awake_thread(std::future<void> stop) {
    // A refusal is not examined: the program works the same, only the screen may dim.
    auto request = platform::hold_awake("Pavlune", "Cook mode is open");
    stop.wait();
}

}  // namespace

void set_keep_awake(bool on) {
    auto& slot = keep_awake_slot();
    std::scoped_lock lock(slot.mutex);
    if (on && !slot.stop) {
        std::promise<void> stop;
        std::thread(keep_awake_thread, stop.get_future()).detach();
        slot.stop = std::move(stop);
        log::target("orvenko_core::awake").info("keep-awake ON");
    } else if (!on && slot.stop) {
        std::promise<void> stop = std::move(*slot.stop);
        slot.stop.reset();
        stop.set_value();
        log::target("orvenko_core::awake").info("keep-awake OFF");
    }
}

}  // namespace orvenko
