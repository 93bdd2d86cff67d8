#pragma once
// A value behind a mutex of its own. Lock it for one operation on the value and nothing else.

#include <mutex>

namespace orvenko {

template <class T>
struct Guarded {
    std::mutex mutex;
    T value;
};

}  // namespace orvenko
