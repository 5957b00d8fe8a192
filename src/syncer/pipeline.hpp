#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"
#include "syncer/outcome.hpp"
#include "syncer/sync_io.hpp"

namespace ferroxctl::syncer {

/// One sync: load, process, validate, diff, sort, report, ask, execute, report.
class Pipeline {
 public:
  Pipeline(std::shared_ptr<Loader> source, std::shared_ptr<Loader> target,
           std::shared_ptr<Validator> validator, std::vector<std::shared_ptr<Processor>> processors,
           std::shared_ptr<Differ> differ, std::shared_ptr<DiffExecutor> executor,
           ExecutorOptions options, std::shared_ptr<ReportGenerator> report, SyncIo io);

  /// Runs every stage once. A stage failure ends the run with its message; an
  /// operator who refuses at the global question ends it successfully.
  Result<void> Process();

  /// The stages timed so far, in the order they ran.
  const std::vector<StageReport>& StageReports() const { return stages; }

  /// What the last Process() amounted to (counts, reports, interrupt), once
  /// it has written the pre-execution report; empty before.
  const RunOutcome& Outcome() const { return outcome_; }

 private:
  Result<void> endUnexecuted();
  /// Counts the outcomes, writes the post-execution report, the timing
  /// report and the summary line.
  Result<void> finish(const ResourceDataDiff& diff, const std::vector<ProcessingWarning>& warnings);
  bool interrupted() const;
  Result<std::shared_ptr<ResourceProcessingState>> loadAndProcess(
      std::vector<ProcessingWarning>& warnings);
  void noteStage(const char* type, std::chrono::steady_clock::time_point since);

  std::shared_ptr<Loader> source;
  std::shared_ptr<Loader> target;
  std::shared_ptr<Validator> validator;
  std::vector<std::shared_ptr<Processor>> processors;
  std::shared_ptr<Differ> differ;
  std::shared_ptr<DiffExecutor> executor;
  ExecutorOptions options;
  std::shared_ptr<ReportGenerator> report;  // only decides whether the final reports are produced
  SyncIo io;
  std::vector<StageReport> stages;
  std::shared_ptr<ResourceProcessingState> current;
  RunOutcome outcome_;
};

std::shared_ptr<Pipeline> NewPipeline(
    std::shared_ptr<Loader> source, std::shared_ptr<Loader> target,
    std::shared_ptr<Validator> validator, std::vector<std::shared_ptr<Processor>> processors,
    std::shared_ptr<Differ> differ, std::shared_ptr<DiffExecutor> executor, ExecutorOptions options,
    std::shared_ptr<ReportGenerator> generator, SyncIo io);

/// Orders planned changes for execution: delete, update, create,
/// member-update, then any other type; within a type by id, byte by byte.
void sortDiff(ResourceDataDiff& diff);

/// Shows the pre-execution report (opens it unless `options.OpenReports` is
/// off; where it can't be opened, says why and where it is) and asks the
/// operator once. True when the answer is exactly "y"; false for any other
/// answer and for an interrupted question; an error when input has ended.
Result<bool> askGlobalConfirmation(const SyncIo& io, const std::string& reportFile,
                                   const ExecutorOptions& options);

/// The stage timings as YAML: a list of mappings with stagetype and executiontime.
std::string timingReportYaml(const std::vector<StageReport>& stages);

}  // namespace ferroxctl::syncer
