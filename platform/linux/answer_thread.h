#pragma once
// D-Bus calls whose answers may come late: after the asker stopped waiting, let go of what it
// asked for, or ended. They are made from one thread of their own that runs its main context for
// the whole run, exit included, so that every answer is heard however late it comes and nobody
// waits for one meanwhile.

#include <chrono>
#include <functional>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "base/glib/ptr.h"

namespace platform::linux_desktop {

// How long an answer may take before the asker is told that it is late; it is still awaited.
inline constexpr std::chrono::seconds kAnswerPatience{5};

struct MethodCall {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    GVariant* parameters;  // taken by the call if floating; may be null
    const GVariantType* reply_type;
};

struct Answer {
    orvenko::glib::GVariantPtr reply;            // null on failure
    orvenko::glib::GObjectPtr<GUnixFDList> fds;  // descriptors that came with the reply, if any
    orvenko::glib::GErrorPtr error;              // why, on failure
};

// Makes `call` on `bus` from the answer thread, with no time-out: `answered` gets the reply or the
// failure whenever it comes, and `late` runs first if none has come within kAnswerPatience. Both
// run on the answer thread. Any thread.
void call_awaiting_answer(orvenko::glib::GObjectPtr<GDBusConnection> bus, MethodCall call,
                          std::move_only_function<void(Answer)> answered, std::move_only_function<void()> late);

// Sends `call` and waits up to kAnswerPatience for its answer, on the calling thread; or, with
// `Wait::No`, only sends it. What it answers is not looked at.
enum class Wait { ForAnswer, No };
void call_ignoring_answer(GDBusConnection* bus, MethodCall call, Wait wait);

}  // namespace platform::linux_desktop
