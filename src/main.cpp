#include <cstring>

#include "commands/program.hpp"
#include "servis/grpc_channel.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/opener.hpp"
#include "support/tls_startup.hpp"

namespace {

// `ferroxctl version` opens no TLS connection unless the day's update check
// is due, yet the HTTP library's constructor initialises OpenSSL in full.
// This runs before any library's constructor (glibc hands .preinit_array
// functions the command line) and defers that for this command alone.
void deferTlsStartupForVersion(int argc, char** argv, char**) {
  if (argc == 2 && (std::strcmp(argv[1], "version") == 0 || std::strcmp(argv[1], "--version") == 0))
    ferroxctl::deferTlsStartup();
}

__attribute__((section(".preinit_array"),
               used)) void (*const kPreinit)(int, char**, char**) = deferTlsStartupForVersion;

}  // namespace

int main(int argc, char** argv) {
  using namespace ferroxctl;
  stopMutexDeadlockDetection();
  return runMain(argc, argv, systemConsole(), systemClock(), systemOpener());
}
