/*
 * Holds one process-wide desktop identity behind a mutex; each install replaces it whole, and each
 * read returns a copy taken under the lock.
 */
#include "core/desktop_identity.h"

#include <mutex>

#include "base/guarded.h"

namespace orvenko {

namespace {

Guarded<DesktopIdentity>& identity_slot() {
    // A function-local static is built on first use, whichever thread calls first.
    static Guarded<DesktopIdentity> slot;
    return slot;
}

}  // namespace

void install_desktop_identity(DesktopIdentity identity) {
    auto& slot = identity_slot();
    std::scoped_lock lock(slot.mutex);
    slot.value = std::move(identity);
}

DesktopIdentity desktop_identity() {
    auto& slot = identity_slot();
    std::scoped_lock lock(slot.mutex);
    return slot.value;
}

}  // namespace orvenko
