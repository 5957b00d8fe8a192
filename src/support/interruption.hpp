#pragma once

namespace ferroxctl {

/// Whether the operator has asked the run to stop (Ctrl-C or SIGTERM).
/// Abstract so tests raise an interrupt as an event instead of a signal.
class Interruption {
 public:
  virtual ~Interruption() = default;
  /// True from the first interrupt on.
  virtual bool requested() const = 0;
  /// Called once the run is about to start its first change: from then on a
  /// first interrupt announces that the change in progress is finished.
  /// Before, it announces that no change will be started.
  virtual void changesStarting() const {}
};

/// Catches SIGINT and SIGTERM from now on and returns the process's
/// interruption. The first signal is noted, announced on standard output (with
/// kInterruptBeforeChangesText until changesStarting(), then
/// kFirstInterruptText) and
/// wakes a waiting prompt (interruptWakeFd); work in progress goes on. The
/// second ends the process at once with status 130. Calling it again changes
/// nothing.
Interruption& catchInterrupts();

/// A descriptor that becomes readable at the first caught interrupt, for a
/// blocking read to wait on beside its own; -1 while interrupts are not caught.
int interruptWakeFd();

/// The texts written at the first interrupt, before and once changes run,
/// and at the second.
inline constexpr const char* kInterruptBeforeChangesText =
    "\nInterrupted: no change will be started. Interrupt again to stop at once.\n";
inline constexpr const char* kFirstInterruptText =
    "\nInterrupted: the change in progress is finished, the remaining ones are skipped. "
    "Interrupt again to stop at once.\n";
inline constexpr const char* kSecondInterruptText =
    "\nInterrupted again: stopping at once. The next run shows what is left to do.\n";

}  // namespace ferroxctl
