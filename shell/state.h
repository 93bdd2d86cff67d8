#pragma once
// The shell's registry of shared objects, looked up by type. Objects live until the process ends.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace shell {

class StateRegistry {
public:
    // Registering a type twice is a programming error: the process ends at once.
    template <class T>
    void manage(std::shared_ptr<T> object) {
        std::scoped_lock lock(m_mutex);
        auto [it, inserted] = m_objects.emplace(std::type_index(typeid(T)), std::move(object));
        if (!inserted) {
            std::fprintf(stderr, "state of type %s is already registered\n", typeid(T).name());
            std::abort();
        }
    }

    template <class T>
    std::shared_ptr<T> get() const {
        std::scoped_lock lock(m_mutex);
        auto it = m_objects.find(std::type_index(typeid(T)));
        return it == m_objects.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_objects;
};

}  // namespace shell
