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
        std::unique_lock lock(m_mutex);
        return !m_raised_changed.wait_for(lock, duration, [this] { return m_raised; });
    }

    bool stopped() const {
        std::lock_guard lock(m_mutex);
        return m_raised;
    }

    void raise() {
        {
            std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_raised_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_raised_changed;
    bool m_raised = false;
};

}  // namespace pavlune::service
