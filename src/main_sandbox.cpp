// The program as the sandbox runs it: identical to the product except that its
// deployment settings come from the sandbox's settings file (or directory)
// named by FERROXCTL_SANDBOX, so every address points at loopback.
#include <cstdlib>
#include <iostream>

#include "commands/program.hpp"
#include "servis/grpc_channel.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/opener.hpp"
#include "support/settings.hpp"

int main(int argc, char** argv) {
  using namespace ferroxctl;
  stopMutexDeadlockDetection();
  const char* path = std::getenv("FERROXCTL_SANDBOX");
  if (!path || !*path) {
    std::cout << "FERROXCTL_SANDBOX must name the sandbox's settings (see sandbox/ctl)\n";
    return 1;
  }
  auto s = Settings::withOverrides(path);
  if (!s) {
    std::cout << s.error().message << "\n";
    return 1;
  }
  setSettings(*s);
  return runMain(argc, argv, systemConsole(), systemClock(), systemOpener());
}
