#include "syncer/executor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <unordered_set>

#include "support/console.hpp"
#include "support/interruption.hpp"
#include "syncer/errors.hpp"
#include "syncer/judges.hpp"
#include "syncer/printing.hpp"

namespace ferroxctl::syncer {
namespace {

// Messages built from errors already end in a line break; others get one.
void printLine(Console& console, const std::string& msg) {
  console.out() << msg << (msg.ends_with('\n') ? "" : "\n");
}

const Error missingRecord("the change carries no record");

constexpr const char* kAnnouncedText = "Announced, not executed";
constexpr const char* kInterruptedText = "Not executed: the run was interrupted";

}  // namespace

CrudDiffExecutor::CrudDiffExecutor(std::shared_ptr<Crud> crud,
                                   std::shared_ptr<MemberChanger> memberChanger,
                                   std::shared_ptr<ExecutionTypeJudge> executionTypeJudge,
                                   std::shared_ptr<ConfirmationJudge> confirmationJudge,
                                   std::shared_ptr<ActionConfirmation> userConfirmation,
                                   Console& console)
    : crud(std::move(crud)),
      memberChanger(std::move(memberChanger)),
      executionTypeJudge(std::move(executionTypeJudge)),
      confirmationJudge(std::move(confirmationJudge)),
      userConfirmation(std::move(userConfirmation)),
      console_(console) {}

Result<void> CrudDiffExecutor::Execute(ResourceDataDiff& diff, const ExecutorOptions& options) {
  console_.out() << fmt::format(
      "Got a total of {} actions that need to be executed. Now starting execution.\n", diff.size());
  // Resources whose create did not go through in this run (declined, skipped
  // or refused): their member changes have no resource to change.
  std::unordered_set<std::string> notCreated;
  for (size_t i = 0; i < diff.size(); ++i) {
    if (options.Interrupt && options.Interrupt->requested()) {
      leaveUndone(diff, i);
      break;
    }
    if (i > 0 && diff[i - 1]->Type == DiffCreate &&
        diff[i - 1]->ExecutionResult != ExecutionSuccess)
      notCreated.insert(diff[i - 1]->TargetSystemResourceId);
    DiffAction& action = *diff[i];
    console_.out() << fmt::format("[{:3}/{:3}] Action to process: {}\n", i + 1, diff.size(),
                                  actionText(action, true));
    if (settledWithoutRunning(action, options, notCreated)) continue;
    if (!run(action)) return fail("No member changer defined\n");
    if (action.Announced && action.ExecutionResult == ExecutionSuccess) {
      action.ExecutionResult = ExecutionSkipped;
      action.Msg = kAnnouncedText;
      printLine(console_, action.Msg);
    }
    if (action.ExecutionResult == ExecutionError)
      console_.out() << "Execution failed with an error.\n";
  }
  return {};
}

bool CrudDiffExecutor::settledWithoutRunning(DiffAction& action, const ExecutorOptions& options,
                                             const std::unordered_set<std::string>& notCreated) {
  auto settle = [&](std::string msg, const char* state) {
    action.Msg = std::move(msg);
    action.ExecutionResult = state;
    printLine(console_, action.Msg);
    return true;
  };
  if (options.DryRun) return settle("Skipped because of dry run", ExecutionSkipped);
  if (action.Type == DiffMemberUpdate && notCreated.contains(action.TargetSystemResourceId)) {
    return settle(fmt::format("Skipped because the resource {} was not created",
                              action.TargetSystemResourceId),
                  ExecutionSkipped);
  }
  auto required = executionTypeJudge->GetExecutionType(action);
  if (!required) {
    action.Msg =
        executionError(action, "failed to determine execution type", required.error()).message;
    action.ExecutionResult = ExecutionError;
    return true;
  }
  std::vector<ActionExecutionType> missing;
  for (const auto& type : *required) {
    const auto& allowed = options.AllowedExecutionTypes;
    if (std::find(allowed.begin(), allowed.end(), type) == allowed.end()) missing.push_back(type);
  }
  if (!missing.empty()) {
    return settle(fmt::format("Could not be executed because execution types {} not available.",
                              listText(missing)),
                  ExecutionSkipped);
  }
  // An announced change changes nothing: there is nothing to confirm.
  if (!action.Announced && confirmationJudge->NeedsConfirmation(action) &&
      !userConfirmation->Confirmation(action))
    return settle("User did not confirm execution", ExecutionSkipped);
  return false;
}

void CrudDiffExecutor::leaveUndone(ResourceDataDiff& diff, size_t from) {
  for (size_t i = from; i < diff.size(); ++i) diff[i]->Msg = kInterruptedText;
  console_.out() << fmt::format("Interrupted: {} of {} actions are left undone.\n",
                                diff.size() - from, diff.size());
}

bool CrudDiffExecutor::run(DiffAction& action) {
  using Call = Result<void> (*)(Crud&, DiffAction&);
  struct Operation {
    const char* type;
    const char* failure;
    Call call;
  };
  static const Operation operations[] = {
      {DiffCreate, "failed to create resource",
       [](Crud& c, DiffAction& a) { return c.Create(*a.Data); }},
      {DiffDelete, "failed to delete resource",
       [](Crud& c, DiffAction& a) { return c.Delete(a.TargetSystemResourceId, *a.Data); }},
      {DiffUpdate, "failed to update resource",
       [](Crud& c, DiffAction& a) { return c.Update(a.TargetSystemResourceId, *a.Data); }},
  };
  if (action.Type == DiffMemberUpdate) {
    if (!memberChanger) return false;
    runMemberUpdate(action);
    return true;
  }
  for (const Operation& op : operations) {
    if (action.Type != op.type) continue;
    Result<void> result = action.Data ? op.call(*crud, action) : std::unexpected(missingRecord);
    if (result) {
      action.ExecutionResult = ExecutionSuccess;
    } else {
      recordFailure(action, op.failure, result.error());
    }
  }
  return true;
}

// The failure texts show the change as it was handed over, before this run
// wrote anything into it.
void CrudDiffExecutor::runMemberUpdate(DiffAction& action) {
  std::string msg;
  auto failed = [&](const char* description, const Error& cause) {
    msg = executionError(action, description, cause).message;
    printLine(console_, msg);
  };
  if (action.MembersToAdd && !action.MembersToAdd->empty()) {
    if (auto r = memberChanger->AddMembers(action.TargetSystemResourceId, *action.MembersToAdd);
        !r) {
      failed("failed to add members", r.error());
    }
  }
  if (action.MembersToRemove && !action.MembersToRemove->empty()) {
    if (auto r =
            memberChanger->RemoveMembers(action.TargetSystemResourceId, *action.MembersToRemove);
        !r) {
      failed("failed to remove members", r.error());
    }
  }
  if (!msg.empty()) action.Msg = msg;
  action.ExecutionResult = msg.empty() ? ExecutionSuccess : ExecutionError;
}

void CrudDiffExecutor::recordFailure(DiffAction& action, const char* description,
                                     const Error& cause) {
  action.Msg = executionError(action, description, cause).message;
  action.ExecutionResult = ExecutionError;
  printLine(console_, action.Msg);
}

std::shared_ptr<CrudDiffExecutor> NewCrudDiffExecutor(
    std::shared_ptr<Crud> crud, std::shared_ptr<MemberChanger> memberChanger,
    std::shared_ptr<ExecutionTypeJudge> executionTypeJudge,
    std::shared_ptr<ConfirmationJudge> confirmationJudge, Console& console) {
  return std::make_shared<CrudDiffExecutor>(
      std::move(crud), std::move(memberChanger), std::move(executionTypeJudge),
      std::move(confirmationJudge), std::make_shared<UserActionConfirmation>(console), console);
}

}  // namespace ferroxctl::syncer
