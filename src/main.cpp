#include "commands/program.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/opener.hpp"

int main(int argc, char** argv) {
  using namespace ferroxctl;
  return runMain(argc, argv, systemConsole(), systemClock(), systemOpener());
}
