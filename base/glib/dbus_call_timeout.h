#pragma once
// How long a D-Bus call of ours that waits for its answer gives the peer: time enough for a service
// that the bus starts on the call, and short of the bus's own 25 s, so that a peer that never
// answers holds up a keep-awake request, costs the pending notification calls or keeps a global
// shortcut's outcome waiting only that long. Shared by the GTK shell and the Linux platform services.

namespace orvenko::glib {

// In milliseconds, as GDBus takes it.
inline constexpr int kDbusCallTimeoutMs = 5000;

}  // namespace orvenko::glib
