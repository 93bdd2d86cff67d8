#include "core/awake.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/log.h"
#include "core/desktop_identity.h"
#include "platform/keep_awake.h"

namespace orvenko {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kReason = "Cook mode is open";
// How long an orderly exit waits for the desktop to take the requests back.
constexpr auto kReleaseAtExit = 2s;

spdlog::logger& awake_log() { return log::target("orvenko_core::awake"); }

// The sending end of the one-shot stop signal. A promise destroyed without a value wakes the
// receiver too, so the thread also ends if the sender is ever dropped unsent.
struct KeepAwakeSlot {
    std::mutex mutex;
    std::optional<std::promise<void>> stop;
    // One for each keep-awake thread that may still hold its requests: ready once it let them go.
    std::vector<std::future<void>> released;
    bool exit_hook_installed = false;
};

KeepAwakeSlot& keep_awake_slot() {
    static KeepAwakeSlot slot;
    return slot;
}

// A desktop without a screen saver, a portal or logind is no fault of the program's: each is
// said once per run.
platform::WhyNotAwake tell_once(std::string_view what) {
    return [what](const Error& why) {
        if (log::first_time(fmt::format("keep-awake {}", what)))
            awake_log().info("keep-awake cannot {}: {}", what, why.message);
    };
}

// The requests are made and dropped on this one thread, which lives exactly as long as keep-awake
// is on; a thread still finishing never drops the requests of the one started after it. Dropping
// them also hands back a grant that the desktop sends only later.
void keep_awake_thread(std::future<void> stop, std::promise<void> released) {
    fatal::run_or_end({"thread", "keep-awake"}, [&] {
        {
            const std::string application = desktop_identity().name;
            auto display = platform::hold_display_awake(application, kReason, tell_once("keep the screen on"));
            auto system = platform::hold_system_awake(application, kReason, tell_once("hold off idle suspend"));
            stop.wait();
        }
        released.set_value();
    });
}

// Peers drop what a program that has gone held, but an orderly exit hands everything back itself
// rather than leave the screen and the suspend to whenever a peer notices.
void release_at_exit() {
    fatal::run_or_end({"exit handler", "keep-awake release"}, [] {
        set_keep_awake(false);
        std::vector<std::future<void>> released;
        {
            auto& slot = keep_awake_slot();
            std::scoped_lock lock(slot.mutex);
            released = std::move(slot.released);
        }
        const auto until = std::chrono::steady_clock::now() + kReleaseAtExit;
        for (auto& thread : released) thread.wait_until(until);
    });
}

}  // namespace

void set_keep_awake(bool on) {
    // The logging facility exists before the exit hook is installed, so that it is still there
    // when the hook runs.
    auto& log = awake_log();
    auto& slot = keep_awake_slot();
    std::scoped_lock lock(slot.mutex);
    if (on && !slot.stop) {
        std::erase_if(slot.released,
                      [](const auto& thread) { return thread.wait_for(0s) == std::future_status::ready; });
        std::promise<void> stop, released;
        slot.released.push_back(released.get_future());
        std::thread(keep_awake_thread, stop.get_future(), std::move(released)).detach();
        slot.stop = std::move(stop);
        if (!std::exchange(slot.exit_hook_installed, true)) std::atexit(release_at_exit);
        log.info("keep-awake ON");
    } else if (!on && slot.stop) {
        std::promise<void> stop = std::move(*slot.stop);
        slot.stop.reset();
        stop.set_value();
        log.info("keep-awake OFF");
    }
}

}  // namespace orvenko
