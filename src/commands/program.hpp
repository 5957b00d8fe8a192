#pragma once

namespace ferroxctl {

class Console;

/// Builds the process-wide tables and the command tree, runs the command named
/// by the command line and returns the process's exit status.
int runProgram(int argc, char** argv, Console& console);

/// runProgram as the entry point runs it: ProcessExit thrown anywhere below
/// (factories, sign-in, update) ends the run with its status; an exception
/// nothing handled is printed on standard output and ends it with status 1.
/// Standard output is flushed before it returns the status.
int runMain(int argc, char** argv, Console& console);

}  // namespace ferroxctl
