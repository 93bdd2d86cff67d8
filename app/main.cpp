/*
 * Program entry: passes the arguments to run, which never returns.
 */
#include "app/run.h"

int main(int argc, char** argv) { pavlune::run(argc, argv); }
