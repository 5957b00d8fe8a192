#include <iostream>

#include "commands/program.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"

int main(int argc, char** argv) {
  using namespace ferroxctl;
  int status;
  try {
    status = runProgram(argc, argv, systemConsole());
  } catch (const ProcessExit& e) {
    status = e.status;
  }
  std::cout.flush();
  return status;
}
