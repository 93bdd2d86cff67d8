#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "command_line.h"

int main(int argc, char** argv) {
    using namespace pavlune::service;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    auto config = parse_command_line(args);
    if (!config) {
        std::cerr << "pavlune-service: " << config.error().message << "\n" << usage;
        return 2;
    }

    // Blocked before any thread starts, so only sigwait below ever sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    auto service = Service::start(*config);
    if (!service) {
        std::cerr << "pavlune-service: " << service.error().message << "\n";
        return 1;
    }
    std::cout << "listening on " << (*service)->origin() << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    (*service)->stop();
    return 0;
}
