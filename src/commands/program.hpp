#pragma once

namespace ferroxctl {

class Console;

/// Builds the process-wide tables and the command tree, runs the command named
/// by the command line and returns the process's exit status.
int runProgram(int argc, char** argv, Console& console);

}  // namespace ferroxctl
