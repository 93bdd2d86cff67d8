#pragma once
// Keep-awake: while on, one dedicated thread holds the system's request to keep the display awake.

namespace orvenko {

// Switches keep-awake on or off; repeating the current state changes nothing. Any thread.
void set_keep_awake(bool on);

}  // namespace orvenko
