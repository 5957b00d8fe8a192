#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"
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

 private:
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
};

std::shared_ptr<Pipeline> NewPipeline(
    std::shared_ptr<Loader> source, std::shared_ptr<Loader> target,
    std::shared_ptr<Validator> validator, std::vector<std::shared_ptr<Processor>> processors,
    std::shared_ptr<Differ> differ, std::shared_ptr<DiffExecutor> executor, ExecutorOptions options,
    std::shared_ptr<ReportGenerator> generator, SyncIo io = systemSyncIo());

/// Orders planned changes for execution: delete, update, create,
/// member-update, then any other type; within a type by id, byte by byte.
void sortDiff(ResourceDataDiff& diff);

/// Opens the pre-execution report and asks the operator once. True when the
/// answer is exactly "y"; an error when the report can't be opened or input
/// has ended.
Result<bool> askGlobalConfirmation(const SyncIo& io, const std::string& reportFile);

/// The stage timings as YAML: a list of mappings with stagetype and executiontime.
std::string timingReportYaml(const std::vector<StageReport>& stages);

}  // namespace ferroxctl::syncer
