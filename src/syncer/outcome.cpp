/*
 * Turns the outcomes written into a plan's changes into counts, an exit status and two lines of
 * text. outcomeOf builds on countOutcomes, and exitStatusOf and summaryLine read its result; the
 * interrupted flag and the report names keep their defaults there until the caller sets them.
 */
#include "syncer/outcome.hpp"

#include <fmt/format.h>

#include "syncer/printing.hpp"

namespace ferroxctl::syncer {

OutcomeCounts countOutcomes(const ResourceDataDiff& diff) {
  OutcomeCounts counts;
  for (const auto& action : diff) {
    const ExecutionState& state = action->ExecutionResult;
    if (state == ExecutionSuccess) {
      ++counts.succeeded;
    } else if (state == ExecutionError) {
      ++counts.failed;
    } else if (state == ExecutionSkipped) {
      ++counts.skipped;
    } else {
      // Takes the empty result and also text that matches none of the three, whereas
      // leftUndoneLine takes the empty ones alone.
      ++counts.notExecuted;
    }
  }
  return counts;
}

RunOutcome outcomeOf(const ResourceDataDiff& diff) {
  RunOutcome outcome;
  outcome.counts = countOutcomes(diff);
  for (const auto& action : diff) {
    if (action->Announced) continue;
    ++outcome.planned;
    if (action->ExecutionResult == ExecutionSuccess) ++outcome.made;
  }
  return outcome;
}

int exitStatusOf(const RunOutcome& outcome, bool detailed) {
  // The order ranks the causes: an interrupted run with a failed change gives 130, not 1.
  if (outcome.interrupted) return 130;
  if (outcome.counts.failed > 0) return 1;
  if (detailed && outcome.made < outcome.planned) return 2;
  return 0;
}

std::string summaryLine(const RunOutcome& outcome) {
  const OutcomeCounts& c = outcome.counts;
  std::string reports = outcome.preReport;
  if (!outcome.postReport.empty()) reports += ", " + outcome.postReport;
  return fmt::format("Summary: {} succeeded, {} failed, {} skipped, {} not executed. Reports: {}\n",
                     c.succeeded, c.failed, c.skipped, c.notExecuted, reports);
}

std::string leftUndoneLine(const ResourceDataDiff& diff) {
  constexpr std::size_t shown = 10;
  std::string names;
  std::size_t left = 0;
  for (const auto& action : diff) {
    if (!action->ExecutionResult.empty()) continue;
    // The condition sees the old count and the separator the new one, so the first name, with left
    // at 1, gets no comma.
    if (left++ < shown)
      names += fmt::format("{}{} {}", left > 1 ? ", " : "", action->Type,
                           oneLine(action->TargetSystemResourceId));
  }
  if (left == 0) return {};
  if (left > shown) names += fmt::format(" … and {} more", left - shown);
  return fmt::format("Left undone ({}): {}\n", left, names);
}

}  // namespace ferroxctl::syncer
