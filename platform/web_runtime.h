#pragma once
// Whether the web-view runtime that the windows need can be loaded on this machine.

namespace platform {

bool web_runtime_loadable();

}  // namespace platform
