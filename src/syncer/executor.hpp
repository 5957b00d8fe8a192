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
  Result<void> Execute(ResourceDataDiff& diff, const ExecutorOptions& options) override;

 private:
  /// Settles a change that must not run (dry run, its resource not created, a
  /// service missing, the operator declined, the judge failed); false when it may run.
  bool settledWithoutRunning(DiffAction& action, const ExecutorOptions& options,
                             const std::unordered_set<std::string>& notCreated);
  /// Marks the changes from `from` on as left undone by an interrupt.
  void leaveUndone(ResourceDataDiff& diff, size_t from);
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
