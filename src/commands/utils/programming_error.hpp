#pragma once

namespace ferroxctl {

/// A kind's part handed another kind's state or record: a programming error.
/// Writes `message` and a line break to standard error and aborts.
[[noreturn]] void stopProgram(const char* message);

}  // namespace ferroxctl
