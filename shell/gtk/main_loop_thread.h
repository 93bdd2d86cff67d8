#pragma once
// The GTK main loop as the UI thread: work from other threads is queued to the default main context.

#include <thread>

#include "shell/ui_thread.h"

namespace shell::gtk {

class MainLoopThread final : public UiThread {
public:
    // The constructing thread becomes the UI thread; it must be the one that runs the main loop.
    MainLoopThread() : m_id(std::this_thread::get_id()) {}

    bool is_current() const override { return std::this_thread::get_id() == m_id; }
    void post(std::function<void()> work) override;

private:
    std::thread::id m_id;
};

}  // namespace shell::gtk
