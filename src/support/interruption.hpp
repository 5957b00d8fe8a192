#pragma once

namespace ferroxctl {

/// Whether the operator has asked the run to stop (Ctrl-C or SIGTERM).
/// Abstract so tests raise an interrupt as an event instead of a signal.
class Interruption {
 public:
  virtual ~Interruption() = default;
  /// True from the first interrupt on.
  virtual bool requested() const = 0;
};

/// Catches SIGINT and SIGTERM from now on and returns the process's
/// interruption. The first signal is noted, announced on standard output and
/// wakes a waiting prompt (interruptWakeFd); work in progress goes on. The
/// second ends the process at once with status 130. Calling it again changes
/// nothing.
Interruption& catchInterrupts();

/// A descriptor that becomes readable at the first caught interrupt, for a
/// blocking read to wait on beside its own; -1 while interrupts are not caught.
int interruptWakeFd();

/// The text written at the first and at the second interrupt.
inline constexpr const char* kFirstInterruptText =
    "\nInterrupted: the change in progress is finished, the remaining ones are skipped. "
    "Interrupt again to stop at once.\n";
inline constexpr const char* kSecondInterruptText =
    "\nInterrupted again: stopping at once. The next run shows what is left to do.\n";

}  // namespace ferroxctl
