// The screen saver service of the end-to-end tests' private bus: it records the program's
// keep-awake requests and writes "held N" on standard output whenever the number in force changes.
// It ends when its standard input closes.

#include <cstdio>
#include <iostream>

#include "recording_screensaver.h"

int main() {
    test_support::RecordingScreenSaver screensaver([](std::size_t in_force) {
        std::printf("held %zu\n", in_force);
        std::fflush(stdout);
    });
    if (!screensaver.owned()) {
        std::fprintf(stderr, "screensaver_peer: the service name is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {}
    return 0;
}
