#pragma once

#include <string>

namespace ferroxctl {

struct CommandEntry;

/// "ferroxctl" and the command's usage words ("ferroxctl renew guest").
std::string commandLine(const CommandEntry& command);
/// The usage report of a command: usage line, aliases, example, sub-commands
/// and options (its own, then those inherited from its ancestors).
std::string usageText(const CommandEntry& command);
/// The full help of a command: its long help (else its short help), a blank
/// line, then its usage report.
std::string helpText(const CommandEntry& command);

}  // namespace ferroxctl
