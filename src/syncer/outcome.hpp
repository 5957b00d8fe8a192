#pragma once

#include <cstddef>
#include <string>

#include "syncer/types.hpp"

// How a run ended, counted once from the outcomes written into its changes:
// the summary line, the post-execution report and the exit status all read
// these counts.

namespace ferroxctl::syncer {

/// The changes of a plan by outcome; an announced change counts as skipped.
struct OutcomeCounts {
  std::size_t succeeded = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;
  std::size_t notExecuted = 0;  // no outcome: declined as a whole, interrupted or never reached
};

OutcomeCounts countOutcomes(const ResourceDataDiff& diff);

/// What one finished run amounted to.
struct RunOutcome {
  /// Changes that would change something (announced ones are not counted).
  std::size_t planned = 0;
  /// Of those, the ones that were made.
  std::size_t made = 0;
  OutcomeCounts counts;
  /// Whether the executor ran (false: declined, interrupted before, or nothing to ask).
  bool executed = false;
  bool interrupted = false;
  std::string preReport;
  std::string postReport;  // empty when none was written
};

/// The planned and made counts of `diff`, and its outcome counts.
RunOutcome outcomeOf(const ResourceDataDiff& diff);

/// 130 after an interrupt; 1 when a change failed; with `detailed` 2 when
/// changes were planned but not all made (dry run, declined, skipped); else 0.
int exitStatusOf(const RunOutcome& outcome, bool detailed);

/// "Summary: 3 succeeded, 1 failed, 0 skipped, 2 not executed. Reports: PRE, POST\n".
std::string summaryLine(const RunOutcome& outcome);

/// The changes left without outcome, in one line naming the first ten by
/// type and id: "Left undone (13): create a, member-update a, … and 3 more\n";
/// empty when none is left.
std::string leftUndoneLine(const ResourceDataDiff& diff);

}  // namespace ferroxctl::syncer
