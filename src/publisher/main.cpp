/*
 * Hands the arguments to run_cli and returns its exit status.
 */
#include "publisher/cli.hpp"

int main(int argc, char** argv) { return topbins::publisher::run_cli(argc, argv); }
