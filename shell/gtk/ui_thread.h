#pragma once
// The GTK main loop is the UI thread; work from other threads is posted to it.

#include <functional>

namespace shell::gtk {

// Records the calling thread as the UI thread. Called once, before the loop starts.
void mark_ui_thread();
bool on_ui_thread();

// Runs `work` on the UI thread: at once when called there, else queued in order. Any thread.
void run_on_ui(std::function<void()> work);

}  // namespace shell::gtk
