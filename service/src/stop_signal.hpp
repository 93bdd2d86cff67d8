#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pavlune::service {

// Lets injected delays and slow streams end at once when the service stops,
// instead of holding its worker threads for the whole pause.
class StopSignal {
 public:
  // False when the service began stopping before the time was up.
  bool sleep_for(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return !raised_changed_.wait_for(lock, duration, [this] { return raised_; });
  }

  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    raised_changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable raised_changed_;
  bool raised_ = false;
};

}  // namespace pavlune::service
