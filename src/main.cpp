/*
 * Passes the command line and system console to runMain, whose result becomes the exit status.
 */
#include "commands/program.hpp"
#include "support/console.hpp"

int main(int argc, char** argv) {
  using namespace ferroxctl;
  return runMain(argc, argv, systemConsole());
}
