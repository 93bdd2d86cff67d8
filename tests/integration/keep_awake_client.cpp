// A program that turns keep-awake on and, once its standard input closes, ends as the real
// program does: through std::exit.

#include <cstdio>
#include <cstdlib>

#include "core/awake.h"
#include "tests/support/program_identity.h"

int main() {
    test_support::install_program_identity();
    orvenko::set_keep_awake(true);
    while (std::fgetc(stdin) != EOF) {}
    std::exit(0);
}
