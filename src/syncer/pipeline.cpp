/*
 * Runs one sync from start to end: it loads both states, processes and validates the desired one,
 * diffs them, guards against mass deletion, sorts, reports, asks, executes and reports again.
 * Process drives this order and stops at the first error, while a declined or interrupted run ends
 * without one. The same diff goes through all steps after it is made, and the outcomes are read
 * back from its changes after execution. outcome_ is filled from the plan and again after
 * execution; stages gathers the timings for the closing report.
 */
#include "syncer/pipeline.hpp"

#include <algorithm>
#include <ostream>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/interruption.hpp"
#include "support/opener.hpp"
#include "support/yaml_json.hpp"
#include "syncer/duration.hpp"
#include "syncer/outcome.hpp"
#include "syncer/plan_text.hpp"
#include "syncer/prompt.hpp"
#include "syncer/report_json.hpp"
#include "syncer/report_writer.hpp"

namespace ferroxctl::syncer {
namespace {

// Deletes rank 0, updates 1, creates 2 and member updates 3; an unknown type gets 4 and so sorts
// last.
int executionRank(const DiffActionType& type) {
  static const char* const order[] = {DiffDelete, DiffUpdate, DiffCreate, DiffMemberUpdate};
  for (int i = 0; i < 4; ++i) {
    if (type == order[i]) return i;
  }
  return 4;
}

// An empty desired state against a populated institution is nearly always a
// mistake (an empty or mistyped folder, every file skipped): planning it would
// delete every object of the kind. A kind whose differ plans no deletes loses
// nothing by it and runs as usual.
Result<void> refuseSilentMassDeletion(ResourceProcessingState& desired,
                                      ResourceProcessingState& current,
                                      const ResourceDataDiff& planned, bool allowed) {
  // The checks run from cheap to costly: the current state is asked for its ids last, once the
  // desired state is known to be empty and the plan to hold a delete. A listing that fails ends
  // the run instead of letting the plan through.
  if (allowed) return {};
  auto wanted = desired.ListTargetSystemIds();
  if (!wanted) return std::unexpected(wanted.error());
  if (!wanted->empty()) return {};
  if (std::none_of(planned.begin(), planned.end(),
                   [](const auto& action) { return action->Type == DiffDelete; }))
    return {};
  auto held = current.ListTargetSystemIds();
  if (!held) return std::unexpected(held.error());
  if (held->empty()) return {};
  return fail(
      "The desired state holds no {} while the institution holds {}: every one of them would be "
      "deleted. Nothing was changed; check the input, or pass --allowDeleteAll if that is "
      "intended.\n",
      desired.Type(), held->size());
}

// Writes the flag both ways, so an earlier value does not survive. It has to run before outcomeOf,
// which leaves announced changes out of the planned count.
void markAnnounced(ResourceDataDiff& diff, const std::vector<DiffActionType>& announcedOnly) {
  for (const auto& action : diff) {
    action->Announced =
        std::find(announcedOnly.begin(), announcedOnly.end(), action->Type) != announcedOnly.end();
  }
}

}  // namespace

Pipeline::Pipeline(std::shared_ptr<Loader> source, std::shared_ptr<Loader> target,
                   std::shared_ptr<Validator> validator,
                   std::vector<std::shared_ptr<Processor>> processors,
                   std::shared_ptr<Differ> differ, std::shared_ptr<DiffExecutor> executor,
                   ExecutorOptions options, std::shared_ptr<ReportGenerator> report, SyncIo io)
    : source(std::move(source)),
      target(std::move(target)),
      validator(std::move(validator)),
      processors(std::move(processors)),
      differ(std::move(differ)),
      executor(std::move(executor)),
      options(std::move(options)),
      report(std::move(report)),
      io(std::move(io)) {}

void Pipeline::noteStage(const char* type, std::chrono::steady_clock::time_point since) {
  stages.push_back(
      {type, std::chrono::duration_cast<std::chrono::nanoseconds>(io.clock.steadyNow() - since)});
}

Result<std::shared_ptr<ResourceProcessingState>> Pipeline::loadAndProcess(
    std::vector<ProcessingWarning>& warnings) {
  auto start = io.clock.steadyNow();
  auto desired = source->Load();
  if (!desired) return wrap(desired.error(), "Failed to load target Data objects: {}\n");
  noteStage(StageLoad, start);

  start = io.clock.steadyNow();
  auto existing = target->Load();
  if (!existing) return wrap(existing.error(), "Failed to load current Data objects: {}\n");
  // Kept in a member because the return value carries the desired state alone, and Process needs
  // this one for the diff and the deletion guard.
  current = *existing;
  for (const auto& processor : processors) {
    // The processors share one desired state and run in list order, so a later one works on what
    // the earlier ones left.
    auto found = processor->Process(**desired);
    if (!found) {
      return wrap(found.error(), "Processor pipeline (desc {}) failed {}\n",
                  processor->Description());
    }
    warnings.insert(warnings.end(), found->begin(), found->end());
  }
  // Adds a second StageLoad entry for the target load and the processors together; the first entry
  // covers the source load alone.
  noteStage(StageLoad, start);
  return *desired;
}

Result<void> Pipeline::Process() {
  std::vector<ProcessingWarning> warnings;
  auto desired = loadAndProcess(warnings);
  if (!desired) return std::unexpected(desired.error());
  auto start = io.clock.steadyNow();
  if (auto valid = validator->Validate(**desired); !valid) {
    return wrap(valid.error(), "Data validation failed with: {}\n");
  }
  noteStage(StageValidate, start);

  start = io.clock.steadyNow();
  auto diff = differ->Diff(*current, **desired);
  if (!diff) return wrap(diff.error(), "Failed to generate different with error: {}\n");
  noteStage(StageDiff, start);
  // Stands before the report and the question, so a refused plan writes no file and asks nothing.
  if (auto guard = refuseSilentMassDeletion(**desired, *current, *diff, options.AllowDeleteAll);
      !guard)
    return std::unexpected(guard.error());

  // Sorting comes first so that the report, the printed plan and the executor receive the changes
  // in the same order.
  sortDiff(*diff);
  markAnnounced(*diff, options.AnnouncedOnly);

  auto reportFile = writeReportToFile(io, options.OutputYaml, "pre-execution", *diff, warnings);
  if (!reportFile) return std::unexpected(reportFile.error());
  if (options.OutputJson) {
    if (auto plan = writeJsonPlanToFile(io, "pre-execution", *diff); !plan)
      return std::unexpected(plan.error());
  }
  // Recorded before the question, so that a declined or interrupted run still has its planned
  // count and report name, with executed left false.
  outcome_ = outcomeOf(*diff);
  outcome_.preReport = *reportFile;
  io.console.out() << planText(*diff);

  // An empty plan skips the question but not the executor, which is still called with the empty
  // diff.
  if (!diff->empty() && options.ConfirmationBeforeStaringToExecute) {
    auto confirmed = askGlobalConfirmation(io, *reportFile, options);
    if (!confirmed) return std::unexpected(confirmed.error());
    if (!*confirmed) return endUnexecuted();
  }
  if (options.Interrupt) options.Interrupt->changesStarting();
  // Catches an interrupt that came in although the operator answered "y", or when no question was
  // asked, before the executor is called.
  if (interrupted()) return endUnexecuted();

  start = io.clock.steadyNow();
  // An error here bypasses finish, so outcome_ keeps the counts taken before execution and no
  // second report is written.
  if (auto done = executor->Execute(*diff, options); !done) {
    return wrap(done.error(), "Failed to apply the changes with error: {}\n");
  }
  noteStage(StageExecute, start);
  return finish(*diff, warnings);
}

// Declined, or interrupted before the first change: nothing ran, and there
// is no second report.
Result<void> Pipeline::endUnexecuted() {
  outcome_.interrupted = interrupted();
  if (outcome_.interrupted) io.console.out() << "Interrupted: no change was executed.\n";
  return {};
}

Result<void> Pipeline::finish(const ResourceDataDiff& diff,
                              const std::vector<ProcessingWarning>& warnings) {
  // outcomeOf returns a fresh RunOutcome, so the report name is carried over the assignment and
  // both flags are set after it.
  const std::string preReport = outcome_.preReport;
  outcome_ = outcomeOf(diff);
  outcome_.preReport = preReport;
  outcome_.executed = true;
  outcome_.interrupted = interrupted();
  // The generator is tested for null and not called here: without one the run ends with its counts
  // set but no second report, timing or summary.
  if (!report) return {};
  auto written = writeReportToFile(io, options.OutputYaml, "post-execution", diff, warnings);
  if (!written) {
    return wrap(written.error(), "Failed to generate resulting resport with error: {}\n");
  }
  // Must be set before summaryLine runs, or the summary would name the first report alone.
  outcome_.postReport = *written;
  if (options.OutputJson) {
    if (auto plan = writeJsonPlanToFile(io, "post-execution", diff); !plan)
      return std::unexpected(plan.error());
  }
  io.console.out() << "The timing report is: \n " << timingReportYaml(stages);
  io.console.out() << summaryLine(outcome_);
  if (outcome_.interrupted) io.console.out() << leftUndoneLine(diff);
  return {};
}

// Without an Interrupt in the options the run counts as not interrupted.
bool Pipeline::interrupted() const { return options.Interrupt && options.Interrupt->requested(); }

std::shared_ptr<Pipeline> NewPipeline(
    std::shared_ptr<Loader> source, std::shared_ptr<Loader> target,
    std::shared_ptr<Validator> validator, std::vector<std::shared_ptr<Processor>> processors,
    std::shared_ptr<Differ> differ, std::shared_ptr<DiffExecutor> executor, ExecutorOptions options,
    std::shared_ptr<ReportGenerator> generator, SyncIo io) {
  return std::make_shared<Pipeline>(std::move(source), std::move(target), std::move(validator),
                                    std::move(processors), std::move(differ), std::move(executor),
                                    std::move(options), std::move(generator), std::move(io));
}

// Within one rank the ids compare as text, so "10" comes before "9". Changes equal in rank and id
// may end up in either order, since std::sort is not stable.
void sortDiff(ResourceDataDiff& diff) {
  std::sort(diff.begin(), diff.end(), [](const auto& a, const auto& b) {
    const int ra = executionRank(a->Type), rb = executionRank(b->Type);
    if (ra != rb) return ra < rb;
    return a->TargetSystemResourceId < b->TargetSystemResourceId;
  });
}

void showReport(const SyncIo& io, const std::string& reportFile, const ExecutorOptions& options) {
  if (!options.OpenReports) {
    io.console.out() << "The report is at " << reportFile << "\n";
    return;
  }
  // A report that cannot be opened is no error: the operator gets the reason and the file name,
  // and askGlobalConfirmation goes on to its question.
  if (auto opened = io.opener.open(reportFile); !opened) {
    // Trailing line breaks go before the escaping, so that they neither split the sentence nor
    // show up in it.
    std::string reason = opened.error().message;
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    io.console.out() << "The report could not be opened in the browser ("
                     << escapeControlCharacters(reason) << "); it is at " << reportFile << "\n";
    return;
  }
  io.console.out() << "Report has been opened in the browser, please check the report now.\n";
}

Result<bool> askGlobalConfirmation(const SyncIo& io, const std::string& reportFile,
                                   const ExecutorOptions& options) {
  showReport(io, reportFile, options);
  // "y" gives true and other text false. With no answer the result is false after an interrupt and
  // an error otherwise, so exhausted input is not taken for a refusal.
  const std::optional<std::string> answer = promptAnswer(io.console);
  // An interrupted question is answered no.
  if (!answer && !(options.Interrupt && options.Interrupt->requested()))
    return fail("Failed to read the answer to the confirmation: end of input\n");
  if (answer && *answer == "y") {
    io.console.out() << "Changes will be executed\n";
    return true;
  }
  io.console.out() << "Skipping execution of changes\n";
  return false;
}

std::string timingReportYaml(const std::vector<StageReport>& stages) {
  // Starts as an array so that an empty stages still gives a list; entries keep the order in which
  // the stages were noted.
  fields::Json list = fields::Json::array();
  for (const StageReport& s : stages) {
    list.push_back(
        {{"stagetype", s.StageType}, {"executiontime", formatDuration(s.ExecutionTime)}});
  }
  return jsonToYaml(list);
}

}  // namespace ferroxctl::syncer
