/*
 * Turns command-line options and the parts of one kind into a ready pipeline and runs it.
 * standardWiring settles the choices that depend on options alone; NewSyncPipeline then builds the
 * differ and executor around them.
 */
#include "syncer/sync_command.hpp"

#include "commands/options.hpp"
#include "support/console.hpp"
#include "syncer/differ.hpp"
#include "syncer/executor.hpp"
#include "syncer/report_yaml.hpp"

namespace ferroxctl::syncer {

StandardWiring standardWiring(const OptionValues& values) {
  StandardWiring w;
  // Skipping confirmation wins over action-level confirmation: the list stays empty, and the
  // question before execution is switched off below as well. Member updates are in neither list.
  if (!values.skipConfirmation) {
    w.confirmations = values.actionLevelConfirmation
                          ? std::vector<DiffActionType>{DiffCreate, DiffUpdate, DiffDelete}
                          : std::vector<DiffActionType>{DiffDelete};
  }
  w.options.DryRun = values.dryRun;
  w.options.OutputYaml = values.outputYaml;
  w.options.AllowedExecutionTypes =
      values.doNotUseFerroxApi
          ? std::vector<ActionExecutionType>{ExecutionIamApi}
          : std::vector<ActionExecutionType>{ExecutionFerroxApi, ExecutionIamApi};
  w.options.ConfirmationBeforeStaringToExecute = !values.skipConfirmation;
  return w;
}

std::shared_ptr<Pipeline> NewSyncPipeline(SyncParts parts, const OptionValues& values, SyncIo io) {
  StandardWiring wiring = standardWiring(values);
  // A kind's own differ takes precedence, and updatePaths is then not used.
  auto resourceDiffer =
      parts.resourceDiffer ? parts.resourceDiffer : NewDiffResourceImpl(parts.updatePaths);
  auto differ = NewDefaultDiffer(resourceDiffer, parts.hasMembers, parts.ignoreActions);
  auto executor = NewCrudDiffExecutor(parts.crud, parts.memberChanger,
                                      NewExecutionTypeJudgeImpl(parts.executionTypes, {}),
                                      NewConfirmationJudgeImpl(wiring.confirmations), io.console);
  // The YAML generator is passed whatever the output option says; that choice travels separately
  // in wiring.options.
  return NewPipeline(parts.source, parts.target, parts.validator, parts.processors, differ,
                     executor, wiring.options, NewYamlReportGenerator(), io);
}

Result<void> runSync(SyncParts parts) {
  return NewSyncPipeline(std::move(parts), options(), systemSyncIo())->Process();
}

}  // namespace ferroxctl::syncer
