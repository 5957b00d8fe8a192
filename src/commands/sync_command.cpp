/*
 * Turns the sync options and the configuration into a pipeline and runs it. runSync settles what
 * the configuration may decide in a copy of the options; NewSyncPipeline then lets standardWiring
 * translate that copy and joins the result to the parts of the kind being synced. The number of
 * parallel changes is checked before the pipeline is built, so a bad value ends the command before
 * processing starts.
 */
#include "commands/sync_command.hpp"

#include <charconv>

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

Result<int> parallelChanges(const std::string& option, const std::string& key) {
  // A given option hides the key altogether: option "0" with key "8" is refused, not taken as 8.
  const std::string& text = option.empty() ? key : option;
  if (text.empty()) return 1;
  int n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars skips no leading space and stops at the first character that cannot belong to the
  // number: for "8x" or "8.0" it gives 8 but ends early, which the comparison with the end of the
  // text catches. A number too large for int comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || n < 1 || n > kMostParallel)
    return fail(
        "--parallel (or the configuration key parallel) must be a whole number from 1 to {}, "
        "not {:?}\n",
        kMostParallel, text);
  return n;
}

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
  // No error can be returned from here, so unusable text counts as 1; runSync has by then put a
  // checked number in its place.
  w.options.Parallel = parallelChanges(values.parallel, "").value_or(1);
  return w;
}

std::shared_ptr<syncer::Pipeline> NewSyncPipeline(syncer::SyncParts parts,
                                                  const OptionValues& values, syncer::SyncIo io,
                                                  const Interruption* interruption) {
  StandardWiring wiring = standardWiring(values);
  wiring.options.AnnouncedOnly = parts.announcedOnly;
  // The options keep plain pointers to the interruption and the clock, so both must outlive the
  // pipeline.
  wiring.options.Interrupt = interruption;
  wiring.options.ProgressClock = &io.clock;
  wiring.options.ProgressOnTerminal = io.console.isTerminal();
  // The update paths take effect only in this default; a kind that brings its own differ has to
  // apply its paths itself.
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
  // Declared before the pipeline and so destroyed after it, since the pipeline is given the opener
  // through io.
  DesktopOpener opener(ctx.opener);
  syncer::SyncIo io{ctx.console, ctx.clock, opener, ""};
  OptionValues values = ctx.options;
  if (isOffValue(ctx.config.get("openReports"))) values.noBrowser = true;
  auto parallel = parallelChanges(values.parallel, ctx.config.get("parallel"));
  if (!parallel) return std::unexpected(parallel.error());
  // Written back as text so that standardWiring, which sees the options alone, gets the settled
  // number: no option and key "8" become "8".
  values.parallel = std::to_string(*parallel);
  auto pipeline = NewSyncPipeline(std::move(parts), values, io, &catchInterrupts());
  if (auto done = pipeline->Process(); !done) return done;
  ctx.exitStatus = syncer::exitStatusOf(pipeline->Outcome(), ctx.options.detailedExitCode);
  return {};
}

}  // namespace ferroxctl
