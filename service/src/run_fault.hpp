#pragma once

#include <mutex>

#include "fault.hpp"

namespace pavlune::service {

// The fault set for the whole run (command line or POST /__fault).
class RunFault {
 public:
  explicit RunFault(FaultSpec initial) : spec_(std::move(initial)) {}

  FaultSpec get() const {
    std::lock_guard lock(mutex_);
    return spec_;
  }
  void set(FaultSpec spec) {
    std::lock_guard lock(mutex_);
    spec_ = std::move(spec);
  }

 private:
  mutable std::mutex mutex_;
  FaultSpec spec_;
};

}  // namespace pavlune::service
