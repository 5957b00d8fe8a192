#pragma once

#include <string_view>

namespace ferroxctl {

/// Thrown by exitProcess and caught only by the entry point, which flushes the
/// streams and returns the status. Unwinding (instead of calling exit()) runs
/// destructors, so connections are closed and temporary files removed.
/// Never catch it with catch (...) without rethrowing.
struct ProcessExit {
  int status;
};

/// Ends the process with `status`. Every path that ends the program early
/// (factories, sign-in failures, a finished self-update) goes through here.
[[noreturn]] void exitProcess(int status);

/// Stops the program at once with `message` on standard error: for a fault
/// of the program itself (a kind's part handed a record of another kind),
/// which no caller can handle.
[[noreturn]] void programmingError(std::string_view message);

}  // namespace ferroxctl
