#pragma once

#include <mutex>

#include "fault.h"

namespace pavlune::service {

// The fault set for the whole run (command line or POST /__fault).
class RunFault {
public:
    explicit RunFault(FaultSpec initial) : m_spec(std::move(initial)) {}

    FaultSpec get() const {
        std::lock_guard lock(m_mutex);
        return m_spec;
    }
    void set(FaultSpec spec) {
        std::lock_guard lock(m_mutex);
        m_spec = std::move(spec);
    }

private:
    mutable std::mutex m_mutex;
    FaultSpec m_spec;
};

}  // namespace pavlune::service
