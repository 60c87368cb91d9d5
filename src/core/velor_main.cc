/*
 * Hands the arguments to velorMain and returns its exit code.
 */
#include "core/main_loop.h"

int main(int argc, char** argv) { return velor::velorMain(argc, argv); }
