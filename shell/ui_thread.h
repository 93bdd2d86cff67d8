#pragma once
// The UI thread: the one thread that may touch windows and web views. Work from other threads
// reaches it through this object, in call order.

#include <functional>

namespace shell {

class UiThread {
public:
    virtual ~UiThread() = default;
    virtual bool is_current() const = 0;
    // Queues `work` to run on the UI thread. Any thread.
    virtual void post(std::function<void()> work) = 0;

    // Runs `work` at once on the UI thread, else queues it. Any thread.
    void run(std::function<void()> work) {
        if (is_current())
            work();
        else
            post(std::move(work));
    }
};

// For code with no event loop (tests, tools): every thread counts as the UI thread, so work runs
// where it is asked for.
class InlineUiThread final : public UiThread {
public:
    bool is_current() const override { return true; }
    void post(std::function<void()> work) override { work(); }
};

}  // namespace shell
