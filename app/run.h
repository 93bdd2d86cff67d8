#pragma once
// The kitchen application's entry point.

namespace pavlune {

// Builds the configuration and hands the application to the core. Never returns while the program
// runs.
[[noreturn]] void run(int argc, char** argv);

}  // namespace pavlune
