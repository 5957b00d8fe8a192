#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

/// A program to run to its end, with what it is handed.
struct ChildProcess {
  /// The program (a path) and its arguments.
  std::vector<std::string> argv;
  /// Its working directory; empty: ours.
  std::string workingDir;
  /// Variables set in its environment over ours.
  std::map<std::string, std::string> env;
  /// Variables of ours it does not get.
  std::vector<std::string> unset;
  /// The file its standard output is appended to (created 0600); its
  /// standard input is /dev/null.
  std::string outputFile;
  /// The file its standard error is appended to; empty: `outputFile`.
  std::string errorFile = {};
};

/// Runs `child` and waits for it: its exit status, or 128 plus the signal
/// that ended it. Fails only when it could not be started.
Result<int> runChildProcess(const ChildProcess& child);

}  // namespace ferroxctl
