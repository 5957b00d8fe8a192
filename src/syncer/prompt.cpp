/*
 * Shows a prompt without a newline, flushed so it appears before the read blocks; an empty answer
 * gives "", not nullopt.
 */
#include "syncer/prompt.hpp"

#include <ostream>

#include "support/console.hpp"

namespace ferroxctl::syncer {

std::optional<std::string> promptAnswer(Console& console) {
  console.out() << "[y]: " << std::flush;
  std::string line;
  if (!console.readLine(line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace ferroxctl::syncer
