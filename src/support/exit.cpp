/*
 * Ends the program either by unwinding with a status or by aborting.
 */
#include "support/exit.hpp"

#include <cstdio>
#include <cstdlib>

namespace ferroxctl {

void exitProcess(int status) { throw ProcessExit{status}; }

void programmingError(std::string_view message) {
  // The precision limits the print, since a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace ferroxctl
