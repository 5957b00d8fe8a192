#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class Console;
}

namespace ferroxctl::syncer {

/// Carries out planned changes one by one through a kind's Crud and
/// MemberChanger, recording each outcome and message in the change. A failed
/// change never stops the run.
class CrudDiffExecutor : public DiffExecutor {
 public:
  CrudDiffExecutor(std::shared_ptr<Crud> crud, std::shared_ptr<MemberChanger> memberChanger,
                   std::shared_ptr<ExecutionTypeJudge> executionTypeJudge,
                   std::shared_ptr<ConfirmationJudge> confirmationJudge,
                   std::shared_ptr<ActionConfirmation> userConfirmation, Console& console);
  /// Fails only when a member change meets an executor without member changer
  /// ("No member changer defined\n"); later changes then keep an empty outcome.
  /// Once `options.Interrupt` is requested, the change in progress is
  /// finished and the remaining ones keep an empty outcome.
  ///
  /// With `options.Parallel` above 1 the phases (the runs of changes of one
  /// type in the sorted plan: deletes, updates, creates, member updates) still
  /// follow each other, but up to that many changes of a phase run at once,
  /// each on a thread of its own with all its steps. The checks and the
  /// operator's questions of a phase come first, one after the other on the
  /// calling thread; each change's lines (its counter, what the kind prints,
  /// its outcome) are printed together when it ends; a progress line shows
  /// where the run stands. An interrupt lets the changes in progress finish.
  Result<void> Execute(ResourceDataDiff& diff, const ExecutorOptions& options) override;

 private:
  Result<void> executeInParallel(ResourceDataDiff& diff, const ExecutorOptions& options);
  /// Settles a change that must not run (dry run, its resource not created, a
  /// service missing, the operator declined, the judge failed); false when it may run.
  bool settledWithoutRunning(DiffAction& action, const ExecutorOptions& options,
                             const std::unordered_set<std::string>& notCreated);
  /// The checks of settledWithoutRunning before the operator's question.
  bool settledByChecks(DiffAction& action, const ExecutorOptions& options,
                       const std::unordered_set<std::string>& notCreated);
  /// Whether the operator is asked about `action`.
  bool asks(const DiffAction& action) const;
  /// Asks the operator about `action`; when they decline, settles it as
  /// skipped and returns true.
  bool declined(DiffAction& action);
  /// Marks the changes from `from` on as left undone by an interrupt.
  void leaveUndone(ResourceDataDiff& diff, size_t from);
  /// The same for the changes from `from` on that have no outcome yet.
  void leaveUndoneAmong(ResourceDataDiff& diff, size_t from);
  /// Notes an announced change's outcome and a failure's closing line.
  void closeChange(DiffAction& action);
  /// Runs one change that passed every check; false when the run must stop.
  bool run(DiffAction& action);
  void runMemberUpdate(DiffAction& action);
  void recordFailure(DiffAction& action, const char* description, const Error& cause);

  std::shared_ptr<Crud> crud;
  std::shared_ptr<MemberChanger> memberChanger;  // may be null
  std::shared_ptr<ExecutionTypeJudge> executionTypeJudge;
  std::shared_ptr<ConfirmationJudge> confirmationJudge;
  std::shared_ptr<ActionConfirmation> userConfirmation;
  Console& console_;
};

/// An executor asking the operator through `console` (UserActionConfirmation).
/// `memberChanger` may be null for kinds without members.
std::shared_ptr<CrudDiffExecutor> NewCrudDiffExecutor(
    std::shared_ptr<Crud> crud, std::shared_ptr<MemberChanger> memberChanger,
    std::shared_ptr<ExecutionTypeJudge> executionTypeJudge,
    std::shared_ptr<ConfirmationJudge> confirmationJudge, Console& console);

}  // namespace ferroxctl::syncer
