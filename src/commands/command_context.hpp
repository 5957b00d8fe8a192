#pragma once

#include <string>
#include <vector>

namespace ferroxctl {

class CallLog;
class Clock;
class ConfigStore;
class Console;
class Opener;
struct OptionValues;

/// What a leaf command's body receives from the frame, and all it may reach:
/// everything the body, its kind and the managers it builds print, ask, read
/// the time from, pause on, open or configure themselves with comes from here.
struct CommandContext {
  Console& console;
  /// The time, and every pause a command makes (e.g. between two polls of a
  /// provisioning request).
  Clock& clock;
  /// Opens the change reports.
  Opener& opener;
  /// The value of every option, at its default unless the command line gave
  /// it; `options.dryRun` is the one switch of a rehearsal.
  const OptionValues& options;
  /// The operator's configuration keys, loaded by the start-up hook and
  /// written back after a successful command.
  ConfigStore& config;
  /// Where the clients the factories build log every call to an outside
  /// system (with -v; otherwise a log that writes nothing).
  CallLog& calls;
  /// The positional arguments, in command-line order.
  std::vector<std::string> args;
  /// The command's path in the tree, e.g. "sync dbl".
  std::string path;
  /// The status the program ends with when the body succeeds: a sync sets
  /// it from its outcome (1 a change failed, 2 changes pending with
  /// --detailedExitCode, 130 interrupted). The configuration is written back
  /// whatever it is.
  int exitStatus = 0;
};

}  // namespace ferroxctl
