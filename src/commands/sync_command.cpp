#include "commands/sync_command.hpp"

#include "commands/command_context.hpp"
#include "commands/options.hpp"
#include "support/clock.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/interruption.hpp"
#include "support/opener.hpp"
#include "support/text.hpp"
#include "syncer/differ.hpp"
#include "syncer/executor.hpp"
#include "syncer/report_yaml.hpp"

namespace ferroxctl {

using syncer::DiffActionType;

namespace {

// A configuration value that switches something off: false, no, off or 0,
// in any letter case.
bool isOffValue(const std::string& value) {
  for (const char* off : {"false", "no", "off", "0"})
    if (equalsIgnoringCase(value, off)) return true;
  return false;
}

}  // namespace

StandardWiring standardWiring(const OptionValues& values) {
  StandardWiring w;
  if (!values.skipConfirmation) {
    w.confirmations = values.actionLevelConfirmation
                          ? std::vector<DiffActionType>{syncer::DiffCreate, syncer::DiffUpdate,
                                                        syncer::DiffDelete}
                          : std::vector<DiffActionType>{syncer::DiffDelete};
  }
  w.options.DryRun = values.dryRun;
  w.options.OutputYaml = values.outputYaml;
  w.options.OutputJson = values.outputJson;
  w.options.AllowedExecutionTypes =
      values.doNotUseFerroxApi ? std::vector<syncer::ActionExecutionType>{syncer::ExecutionIamApi}
                               : std::vector<syncer::ActionExecutionType>{
                                     syncer::ExecutionFerroxApi, syncer::ExecutionIamApi};
  w.options.ConfirmationBeforeStaringToExecute = !values.skipConfirmation;
  w.options.AllowDeleteAll = values.allowDeleteAll;
  w.options.OpenReports = !values.noBrowser;
  return w;
}

std::shared_ptr<syncer::Pipeline> NewSyncPipeline(syncer::SyncParts parts,
                                                  const OptionValues& values, syncer::SyncIo io,
                                                  const Interruption* interruption) {
  StandardWiring wiring = standardWiring(values);
  wiring.options.AnnouncedOnly = parts.announcedOnly;
  wiring.options.Interrupt = interruption;
  auto resourceDiffer =
      parts.resourceDiffer ? parts.resourceDiffer : syncer::NewDiffResourceImpl(parts.updatePaths);
  auto differ = syncer::NewDefaultDiffer(resourceDiffer, parts.hasMembers, parts.ignoreActions);
  auto executor = syncer::NewCrudDiffExecutor(
      parts.crud, parts.memberChanger, syncer::NewExecutionTypeJudgeImpl(parts.executionTypes, {}),
      syncer::NewConfirmationJudgeImpl(wiring.confirmations), io.console);
  return syncer::NewPipeline(parts.source, parts.target, parts.validator, parts.processors, differ,
                             executor, wiring.options, syncer::NewYamlReportGenerator(), io);
}

Result<void> runSync(CommandContext& ctx, syncer::SyncParts parts) {
  syncer::SyncIo io{ctx.console, ctx.clock, ctx.opener, ""};
  OptionValues values = ctx.options;
  if (isOffValue(ctx.config.get("openReports"))) values.noBrowser = true;
  auto pipeline = NewSyncPipeline(std::move(parts), values, io, &catchInterrupts());
  if (auto done = pipeline->Process(); !done) return done;
  ctx.exitStatus = syncer::exitStatusOf(pipeline->Outcome(), ctx.options.detailedExitCode);
  return {};
}

}  // namespace ferroxctl
