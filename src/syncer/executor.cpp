/*
 * Runs a list of planned changes and writes each outcome and message back into the change. Execute
 * takes them in order, or hands over to executeInParallel when Parallel is above 1. Either way a
 * change first passes settledByChecks and, if need be, the operator's question; what remains goes
 * through run and then closeChange. An empty ExecutionResult means the change was not reached,
 * which is what the interrupt handling counts. Creates without success are collected in
 * notCreated, so they have to be settled before the member updates that depend on them.
 */
#include "syncer/executor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "support/console.hpp"
#include "support/interruption.hpp"
#include "syncer/errors.hpp"
#include "syncer/judges.hpp"
#include "syncer/printing.hpp"
#include "syncer/progress.hpp"

namespace ferroxctl::syncer {
namespace {

// Messages built from errors already end in a line break; others get one.
void printLine(Console& console, const std::string& msg) {
  console.out() << msg << (msg.ends_with('\n') ? "" : "\n");
}

// Stands in as the cause when a create, delete or update arrives without Data; see run.
const Error missingRecord("the change carries no record");

constexpr const char* kAnnouncedText = "Announced, not executed";
constexpr const char* kInterruptedText = "Not executed: the run was interrupted";

}  // namespace

// The console is held by reference and must outlive the executor. In the initialisers the name
// inside std::move is the parameter, not the member of the same name.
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

namespace {

// Turns the zero-based index into a one-based position padded to three places: i = 6 of 120 gives
// "[  7/120]".
std::string counter(size_t i, const ResourceDataDiff& diff) {
  return fmt::format("[{:3}/{:3}] Action to process: {}\n", i + 1, diff.size(),
                     actionText(*diff[i], true));
}

}  // namespace

Result<void> CrudDiffExecutor::Execute(ResourceDataDiff& diff, const ExecutorOptions& options) {
  console_.out() << fmt::format(
      "Got a total of {} actions that need to be executed. Now starting execution.\n", diff.size());
  if (options.Parallel > 1) return executeInParallel(diff, options);
  // Resources whose create did not go through in this run (declined, skipped
  // or refused): their member changes have no resource to change.
  std::unordered_set<std::string> notCreated;
  for (size_t i = 0; i < diff.size(); ++i) {
    if (options.Interrupt && options.Interrupt->requested()) {
      leaveUndone(diff, i);
      break;
    }
    // Looking at the previous change is enough, because each earlier one was looked at on its own
    // turn. A create declined at i = 0 enters the set at i = 1, before a member update there is
    // checked.
    if (i > 0 && diff[i - 1]->Type == DiffCreate &&
        diff[i - 1]->ExecutionResult != ExecutionSuccess)
      notCreated.insert(diff[i - 1]->TargetSystemResourceId);
    DiffAction& action = *diff[i];
    console_.out() << counter(i, diff);
    if (settledWithoutRunning(action, options, notCreated)) continue;
    // run gives false just for a member update without a member changer. That change keeps its
    // empty outcome, as do those after it.
    if (!run(action)) return fail("No member changer defined\n");
    closeChange(action);
  }
  return {};
}

void CrudDiffExecutor::closeChange(DiffAction& action) {
  // The kind's call reported success, but an announced change altered nothing, so the success
  // becomes a skip. An error on an announced change stays an error.
  if (action.Announced && action.ExecutionResult == ExecutionSuccess) {
    action.ExecutionResult = ExecutionSkipped;
    action.Msg = kAnnouncedText;
    printLine(console_, action.Msg);
  }
  if (action.ExecutionResult == ExecutionError)
    console_.out() << "Execution failed with an error.\n";
}

Result<void> CrudDiffExecutor::executeInParallel(ResourceDataDiff& diff,
                                                 const ExecutorOptions& options) {
  std::optional<ProgressLine> progress;
  if (options.ProgressClock)
    progress.emplace(console_, *options.ProgressClock, options.ProgressOnTerminal, diff.size());
  auto interrupted = [&] { return options.Interrupt && options.Interrupt->requested(); };
  std::mutex printing;  // a change's lines and the progress line go out whole
  std::unordered_set<std::string> notCreated;
  for (size_t phase = 0; phase < diff.size();) {
    // A phase is the half-open range [phase, end) of neighbours with equal type: delete, delete,
    // update gives [0, 2) and then [2, 3).
    size_t end = phase;
    while (end < diff.size() && diff[end]->Type == diff[phase]->Type) ++end;
    // Starts from 0 again for each phase; the set absorbs the repeats. Creates of the current
    // phase need no look, since only member updates read the set and they form a phase of their
    // own.
    for (size_t k = 0; k < phase; ++k)
      if (diff[k]->Type == DiffCreate && diff[k]->ExecutionResult != ExecutionSuccess)
        notCreated.insert(diff[k]->TargetSystemResourceId);
    // Tested before any worker starts, so the workers can ignore the result of run, which could
    // only be false for this reason.
    if (diff[phase]->Type == DiffMemberUpdate && !memberChanger) {
      console_.out() << counter(phase, diff);
      return fail("No member changer defined\n");
    }
    // The checks and the questions, one change after the other.
    std::vector<size_t> runnable;
    for (size_t k = phase; k < end && !interrupted(); ++k) {
      DiffAction& action = *diff[k];
      const std::string heading = counter(k, diff);  // as the change stands before its checks
      std::ostringstream lines;
      bool settled;
      {
        CapturedOutput capture(lines);
        settled = settledByChecks(action, options, notCreated);
      }
      // A change that is neither settled nor asked about prints nothing here; its counter comes
      // with its lines from the worker. One that was asked about shows its counter twice, at the
      // question and when it ends.
      if (settled) {
        console_.out() << heading << lines.str();
      } else if (asks(action)) {
        console_.out() << heading;
        settled = declined(action);
      }
      if (!settled) runnable.push_back(k);
      if (settled && progress) progress->ended(false);
    }
    // The accepted changes, up to Parallel at a time; each prints its lines
    // when it is done.
    std::atomic<size_t> next{0};
    // The atomic counter gives each entry of runnable to exactly one worker. The interrupt is
    // tested before an entry is taken, so a worker finishes what it took and then stops.
    auto worker = [&] {
      for (;;) {
        if (interrupted()) return;
        size_t n = next++;
        if (n >= runnable.size()) return;
        size_t k = runnable[n];
        {
          // Held for the progress line alone and released before the change runs; otherwise the
          // changes would wait for each other.
          std::lock_guard lock(printing);
          if (progress) {
            progress->started();
            progress->show();
          }
        }
        std::ostringstream lines;
        {
          CapturedOutput capture(lines);
          console_.out() << counter(k, diff);
          run(*diff[k]);
          closeChange(*diff[k]);
        }
        std::lock_guard lock(printing);
        if (progress) progress->hide();
        console_.out() << lines.str() << std::flush;
        if (progress) {
          progress->ended(true);
          progress->show();
        }
      }
    };
    std::vector<std::thread> workers;
    size_t count = std::min<size_t>(static_cast<size_t>(options.Parallel), runnable.size());
    // Starts at 1 because the calling thread is a worker too: Parallel 4 with two runnable changes
    // starts one extra thread.
    for (size_t w = 1; w < count; ++w) workers.emplace_back(worker);
    if (count > 0) worker();
    // The outcomes are read without a lock below and in the next phase, so every worker must have
    // ended first.
    for (auto& t : workers) t.join();
    if (progress) progress->hide();
    if (interrupted()) {
      // Workers may have finished some changes of this phase and not others, so the ones left are
      // found by their empty outcome, not by position.
      leaveUndoneAmong(diff, phase);
      break;
    }
    phase = end;
  }
  return {};
}

bool CrudDiffExecutor::asks(const DiffAction& action) const {
  // An announced change changes nothing: there is nothing to confirm.
  return !action.Announced && confirmationJudge->NeedsConfirmation(action);
}

bool CrudDiffExecutor::settledWithoutRunning(DiffAction& action, const ExecutorOptions& options,
                                             const std::unordered_set<std::string>& notCreated) {
  // The checks come first so that the operator is not asked about a change that could not run
  // anyway.
  if (settledByChecks(action, options, notCreated)) return true;
  return asks(action) && declined(action);
}

bool CrudDiffExecutor::declined(DiffAction& action) {
  if (userConfirmation->Confirmation(action)) return false;
  action.Msg = "User did not confirm execution";
  action.ExecutionResult = ExecutionSkipped;
  printLine(console_, action.Msg);
  return true;
}

bool CrudDiffExecutor::settledByChecks(DiffAction& action, const ExecutorOptions& options,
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
  // A failing judge is recorded in the change without printing a line, unlike the outcomes that go
  // through settle.
  if (!required) {
    action.Msg =
        executionError(action, "failed to determine execution type", required.error()).message;
    action.ExecutionResult = ExecutionError;
    return true;
  }
  // Collects what is required but not allowed. Required [ferrox-api] with allowed [iam-api] leaves
  // [ferrox-api] missing; an empty requirement leaves nothing missing and the change may run.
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
  return false;
}

void CrudDiffExecutor::leaveUndoneAmong(ResourceDataDiff& diff, size_t from) {
  size_t left = 0;
  for (size_t i = from; i < diff.size(); ++i) {
    if (!diff[i]->ExecutionResult.empty()) continue;
    diff[i]->Msg = kInterruptedText;
    ++left;
  }
  console_.out() << fmt::format("Interrupted: {} of {} actions are left undone.\n", left,
                                diff.size());
}

void CrudDiffExecutor::leaveUndone(ResourceDataDiff& diff, size_t from) {
  // In the sequential run nothing from `from` on was touched, so the count is a subtraction:
  // stopping at index 1 of 4 reports 3 left.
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
    // The calls dereference Data, so a change without a record becomes an ordinary failure before
    // any call is made.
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
  // Doubles as the failure flag: empty means both calls went through. A failed add does not hold
  // back the remove. If both fail, both texts are printed and the later one, about the remove, is
  // kept in Msg.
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
