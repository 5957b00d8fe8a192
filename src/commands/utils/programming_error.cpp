/*
 * Writes to unbuffered stderr, so the text is out before the abort.
 */
#include "commands/utils/programming_error.hpp"

#include <cstdio>
#include <cstdlib>

namespace ferroxctl {

void stopProgram(const char* message) {
  std::fputs(message, stderr);
  std::fputs("\n", stderr);
  std::abort();
}

}  // namespace ferroxctl
