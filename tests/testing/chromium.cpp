/*
 * Builds the browser's argument list with the program path first, ready to be run as a command.
 * The profile directory belongs to the caller.
 */
#include "testing/chromium.hpp"

#include <unistd.h>

namespace ferroxtest {

std::vector<std::string> headlessChromium(const std::string& profile) {
  std::vector<std::string> args = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile};
  // The effective user decides, so a run through sudo gets the flag too.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

}  // namespace ferroxtest
