/*
 * Turns the operator's sync options into a ready pipeline. standardWiring translates the flags
 * into confirmations and executor options, NewSyncPipeline joins them to the record kind's own
 * parts, and runSync does so with the process's options and runs the result.
 */
#include "commands/sync_command.hpp"

#include "commands/options.hpp"
#include "support/console.hpp"
#include "syncer/differ.hpp"
#include "syncer/executor.hpp"
#include "syncer/report_yaml.hpp"

namespace ferroxctl {

using syncer::DiffActionType;

StandardWiring standardWiring(const OptionValues& values) {
  StandardWiring w;
  // An empty list means no question per action, so skipConfirmation wins even when
  // actionLevelConfirmation is set.
  if (!values.skipConfirmation) {
    w.confirmations = values.actionLevelConfirmation
                          ? std::vector<DiffActionType>{syncer::DiffCreate, syncer::DiffUpdate,
                                                        syncer::DiffDelete}
                          : std::vector<DiffActionType>{syncer::DiffDelete};
  }
  w.options.DryRun = values.dryRun;
  w.options.OutputYaml = values.outputYaml;
  w.options.AllowedExecutionTypes =
      values.doNotUseFerroxApi ? std::vector<syncer::ActionExecutionType>{syncer::ExecutionIamApi}
                               : std::vector<syncer::ActionExecutionType>{
                                     syncer::ExecutionFerroxApi, syncer::ExecutionIamApi};
  // This is the one question before the run, separate from the per-action ones above.
  w.options.ConfirmationBeforeStaringToExecute = !values.skipConfirmation;
  w.options.AllowDeleteAll = values.allowDeleteAll;
  return w;
}

std::shared_ptr<syncer::Pipeline> NewSyncPipeline(syncer::SyncParts parts,
                                                  const OptionValues& values, syncer::SyncIo io) {
  StandardWiring wiring = standardWiring(values);
  // A differ supplied by the kind wins, and parts.updatePaths is then not read here.
  auto resourceDiffer =
      parts.resourceDiffer ? parts.resourceDiffer : syncer::NewDiffResourceImpl(parts.updatePaths);
  auto differ = syncer::NewDefaultDiffer(resourceDiffer, parts.hasMembers, parts.ignoreActions);
  auto executor = syncer::NewCrudDiffExecutor(
      parts.crud, parts.memberChanger, syncer::NewExecutionTypeJudgeImpl(parts.executionTypes, {}),
      syncer::NewConfirmationJudgeImpl(wiring.confirmations), io.console);
  return syncer::NewPipeline(parts.source, parts.target, parts.validator, parts.processors, differ,
                             executor, wiring.options, syncer::NewYamlReportGenerator(), io);
}

Result<void> runSync(syncer::SyncParts parts) {
  // The temporary pointer lives until the whole expression ends, so the pipeline outlasts
  // Process().
  return NewSyncPipeline(std::move(parts), options(), syncer::systemSyncIo())->Process();
}

}  // namespace ferroxctl
