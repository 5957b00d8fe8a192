/*
 * Builds the syncer's failure texts and passes the causing error, when there is one, on together
 * with the new message.
 */
#include "syncer/errors.hpp"

#include <fmt/format.h>

#include "syncer/printing.hpp"

namespace ferroxctl::syncer {

Error diffError(const std::string& kind, const std::string& description, const Error* cause) {
  std::string text = fmt::format("Diff on resource {} failed: {}. Original error was: {}\n", kind,
                                 description, cause ? cause->message : std::string("<nil>"));
  return cause ? Error(std::move(text), *cause) : Error(std::move(text));
}

// The cause is inserted unchanged, so one ending in "type.\n" keeps its line break and the text
// ends in "type.\n.\n".
Error executionError(const DiffAction& action, const std::string& description, const Error& cause) {
  return Error(fmt::format("Execution of action {} failed: {}. Original error message was {}.\n",
                           actionText(action, false), description, cause.message),
               cause);
}

}  // namespace ferroxctl::syncer
