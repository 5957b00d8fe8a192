#pragma once

namespace ferroxctl {

class Clock;
class Console;
class Opener;

/// Builds the command tree, runs the command named by the command line with
/// the console, clock and opener handed in, and returns the process's exit
/// status. The option values and the configuration store of the run live
/// here and reach the command through its CommandContext.
int runProgram(int argc, char** argv, Console& console, Clock& clock, Opener& opener);

/// runProgram as the entry point runs it: ProcessExit thrown anywhere below
/// (factories, sign-in, update) ends the run with its status; an exception
/// nothing handled is printed on standard output and ends it with status 1.
/// Standard output is flushed before it returns the status.
int runMain(int argc, char** argv, Console& console, Clock& clock, Opener& opener);

}  // namespace ferroxctl
