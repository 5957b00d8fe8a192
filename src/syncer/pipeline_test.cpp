/*
 * Runs whole pipelines over in-memory states and a temporary directory, then compares the console
 * text, the calls that reached the crud double and the files left in tmp. The fixture owns the
 * collaborators; a test changes the ones it cares about and calls run, which builds a new console,
 * executor and pipeline around them. The clock stands still, so file names and timings are
 * constant. The crud calls, the differ, the options and the report files outlive a run, so a test
 * that runs more than once has to reset what its next check depends on.
 */
#include "syncer/pipeline.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/yaml_json.hpp"
#include "syncer/differ.hpp"
#include "syncer/executor.hpp"
#include "syncer/judges.hpp"
#include "syncer/report_yaml.hpp"
#include "testing/manual_interruption.hpp"
#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

namespace fs = std::filesystem;
using ferroxtest::smb;
using ferroxtest::TestCrud;
using ferroxtest::TestLoader;
using ferroxtest::TestProcessor;
using ferroxtest::TestState;
using ferroxtest::TestValidator;
using Strings = std::vector<std::string>;

/// Hands out a fixed plan, for the ordering example.
class ScriptedDiffer : public Differ {
 public:
  // Both states are ignored when the plan is handed out, so a test can choose an order that a real
  // comparison might not produce.
  explicit ScriptedDiffer(ResourceDataDiff plan) : plan(std::move(plan)) {}
  Result<ResourceDataDiff> Diff(ResourceProcessingState&, ResourceProcessingState&) override {
    return plan;
  }
  // Each call returns a copy of this list, but the actions in it are shared pointers: what a run
  // writes into an action stays visible here.
  ResourceDataDiff plan;
};

class PipelineRun : public ::testing::Test {
 public:
  // Prepares the directory layout the pipeline expects to find: it reads the HTML template from
  // templates and writes to tmp, which it does not create itself.
  PipelineRun() {
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "templates");
    // The real template is copied, so the HTML tests use the one from the source tree. The
    // environment variable has to be set for any test of this fixture.
    fs::copy_file(ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/templates/change-report.html",
                  dir / "templates/change-report.html");
    // Sunday 2022-08-07 10:00:00 UTC.
    clock = std::make_unique<FakeClock>(std::chrono::system_clock::from_time_t(1659866400));
    // The report names carry local time with its offset; without a fixed zone the expected
    // "10:00:00+0000" would depend on the machine. tzset makes the C library take up the new
    // value.
    setenv("TZ", "UTC", 1);
    tzset();
    options.OutputYaml = true;
    // Both types are needed: the judge in run assigns member updates to the IAM API and the other
    // changes to the Ferrox API.
    options.AllowedExecutionTypes = {ExecutionFerroxApi, ExecutionIamApi};
  }

  // Starts one sync with the given operator input. Console, executor and pipeline are new each
  // time, so output() and Outcome() speak of the latest run, while crud->calls goes on growing
  // until a test clears it.
  Result<void> run(const std::string& input) {
    console = std::make_unique<StringConsole>(input);
    auto executor =
        NewCrudDiffExecutor(crud, withMemberChanger ? crud : nullptr,
                            NewExecutionTypeJudgeImpl({{DiffCreate, {ExecutionFerroxApi}},
                                                       {DiffUpdate, {ExecutionFerroxApi}},
                                                       {DiffDelete, {ExecutionFerroxApi}},
                                                       {DiffMemberUpdate, {ExecutionIamApi}}},
                                                      {}),
                            NewConfirmationJudgeImpl(confirmations), *console);
    // The differ is made once and then kept for later runs of the same test. A test that wants
    // another one must set it before it calls run.
    if (!differ) differ = NewDefaultDiffer(NewDiffResourceImpl({"MailBase.DisplayName"}), true, {});
    // The options keep a plain pointer into the fixture's optional, so the interruption has to be
    // in place before run and stay there until it returns.
    if (interruption) options.Interrupt = &*interruption;
    pipeline = NewPipeline(source, target, validator, processors, differ, executor, options,
                           NewYamlReportGenerator(), SyncIo{*console, *clock, opener, dir.path()});
    return pipeline->Process();
  }

  // The stamp is that of the fixed clock: "pre-execution" gives
  // tmp/2022-08-07T10:00:00+0000-pre-execution-report.yaml below the temporary directory.
  std::string reportPath(const char* type, const char* ext = "yaml") const {
    return dir / fmt::format("tmp/2022-08-07T10:00:00+0000-{}-report.{}", type, ext);
  }
  Strings reportFiles() const {
    Strings names;
    for (const auto& e : fs::directory_iterator(dir / "tmp"))
      names.push_back(e.path().filename().string());
    // A directory is listed in no particular order. Once sorted, "post-execution" comes before
    // "pre-execution", which is why the expected lists name the later report first.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string output() const { return console->output(); }

  ferroxtest::TempDir dir;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<StringConsole> console;
  ferroxtest::RecordingOpener opener;
  // The loaders below share these two states, so records set by a test are what the next run
  // loads. The states must be declared before the loaders, since members are initialized in the
  // order of declaration.
  std::shared_ptr<TestState> desired = std::make_shared<TestState>();
  std::shared_ptr<TestState> current = std::make_shared<TestState>();
  std::shared_ptr<TestLoader> source = std::make_shared<TestLoader>(desired);
  std::shared_ptr<TestLoader> target = std::make_shared<TestLoader>(current);
  std::shared_ptr<TestValidator> validator = std::make_shared<TestValidator>();
  std::vector<std::shared_ptr<Processor>> processors;
  // Stays null until a test sets it or the first run fills in the default.
  std::shared_ptr<Differ> differ;
  // Serves as both the crud and the member changer, so changes to records and to members land in
  // one list in the order they were made.
  std::shared_ptr<TestCrud> crud = std::make_shared<TestCrud>();
  bool withMemberChanger = true;
  // The change types for which the operator is asked before each single change; empty means no
  // such questions.
  Strings confirmations;
  ExecutorOptions options;
  // Empty for a run that can't be interrupted. Calling emplace again gives a fresh, unraised one.
  std::optional<ferroxtest::ManualInterruption> interruption;
  std::shared_ptr<Pipeline> pipeline;
};

std::shared_ptr<DiffAction> planned(const char* type, std::int64_t id) {
  auto a = std::make_shared<DiffAction>();
  a->Type = type;
  a->TargetSystemResourceId = std::to_string(id);
  // A member update carries the members to add and no record; the other types carry a record. The
  // std::string makes this a comparison of the text, not of two pointers.
  if (std::string(type) == DiffMemberUpdate) {
    a->MembersToAdd = Strings{"m"};
  } else {
    a->Data = smb(id, "x");
  }
  return a;
}

TEST_F(PipelineRun, ExecutesInSortedOrder) {
  differ = std::make_shared<ScriptedDiffer>(
      ResourceDataDiff{planned(DiffCreate, 2), planned(DiffMemberUpdate, 1), planned(DiffDelete, 3),
                       planned(DiffUpdate, 1), planned(DiffCreate, 1)});
  ASSERT_TRUE(run(""));
  // The plan went in as create 2, member-update 1, delete 3, update 1, create 1. Both creates keep
  // together and are ordered by id, and the member update comes last.
  EXPECT_EQ(crud->calls, (Strings{"delete 3", "update 1", "create 1", "create 2", "add 1 [m]"}));
  EXPECT_TRUE(opener.opened.empty()) << "no question, no report opened";
  EXPECT_EQ(reportFiles(), (Strings{"2022-08-07T10:00:00+0000-post-execution-report.yaml",
                                    "2022-08-07T10:00:00+0000-pre-execution-report.yaml"}));
}

// The second processor has to see what the first one made of the record: "Board" becomes "Board
// (1)" and then "Board (1) (2)", which equals the current name. In the other order the name would
// end in "(2) (1)" and an update would be planned.
TEST_F(PipelineRun, ProcessorsCompleteTheDesiredStateInOrder) {
  desired->records = {smb(1, "Board")};
  current->records = {smb(1, "Board (1) (2)")};
  auto first =
      std::make_shared<TestProcessor>("first", std::vector<ProcessingWarning>{{"check me", "1"}});
  first->appendToDisplayNames = " (1)";
  auto second = std::make_shared<TestProcessor>("second");
  second->appendToDisplayNames = " (2)";
  processors = {first, second};
  // The warning is looked for in the HTML reports, so YAML is switched off here.
  options.OutputYaml = false;
  ASSERT_TRUE(run(""));
  EXPECT_EQ(validator->calls, 1);
  EXPECT_TRUE(crud->calls.empty()) << "after both processors the records are equal";
  for (const char* type : {"pre-execution", "post-execution"}) {
    EXPECT_NE(ferroxtest::slurp(reportPath(type, "html")).find("check me"), std::string::npos)
        << "warnings reach the " << type << " report";
  }
}

TEST_F(PipelineRun, GlobalQuestion) {
  desired->records = {smb(1, "New name")};
  current->records = {smb(1, "Old name")};
  options.ConfirmationBeforeStaringToExecute = true;
  const std::string asked =
      "Report has been opened in the browser, please check the report now.\n[y]: ";
  {
    // The question is answered yes: the report that was opened is the one written before
    // execution, and the run goes straight on to the change.
    ASSERT_TRUE(run("y\n"));
    EXPECT_EQ(opener.opened, Strings{reportPath("pre-execution")});
    EXPECT_NE(output().find(asked + "Changes will be executed\nGot a total of 1 actions"),
              std::string::npos);
    EXPECT_EQ(crud->calls, Strings{"update 1"});
  }
  // The crud double outlives the run, so the accepted update must be forgotten before the refusals
  // are checked.
  crud->calls.clear();
  for (const char* refusal : {"n\n", "Y\n", "yes\n", "\n"}) {
    // Without this the post-execution report of the accepted run would still lie in tmp, under the
    // same stamp, and look like one written after a refusal.
    fs::remove_all(dir / "tmp");
    fs::create_directory(dir / "tmp");
    ASSERT_TRUE(run(refusal)) << "a refusal ends the sync successfully";
    EXPECT_TRUE(output().ends_with(asked + "Skipping execution of changes\n")) << output();
    EXPECT_TRUE(crud->calls.empty());
    EXPECT_EQ(reportFiles(), Strings{"2022-08-07T10:00:00+0000-pre-execution-report.yaml"});
  }
  // Ended input is not taken as a refusal: the run fails, so a sync started without a terminal
  // does not pass for a successful one.
  auto ended = run("");
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "Failed to read the answer to the confirmation: end of input\n");
  EXPECT_TRUE(crud->calls.empty());
}

// An empty plan skips the question even though the option asks for it, yet it still passes through
// the execute stage and both reports.
TEST_F(PipelineRun, NothingToDoAsksNothingAndWritesBothReports) {
  desired->records = {smb(1, "Same", {"a"})};
  current->records = {smb(1, "Same", {"a"})};
  options.ConfirmationBeforeStaringToExecute = true;
  ASSERT_TRUE(run(""));  // a question would have met the end of input
  EXPECT_TRUE(opener.opened.empty());
  // The whole output is compared. The timings are 0s because the clock never moves during the run.
  EXPECT_EQ(output(),
            "Got a total of 0 actions that need to be executed. Now starting execution.\n"
            "The timing report is: \n "
            "-   stagetype: Load\n    executiontime: 0s\n"
            "-   stagetype: Load\n    executiontime: 0s\n"
            "-   stagetype: Validate\n    executiontime: 0s\n"
            "-   stagetype: Diff\n    executiontime: 0s\n"
            "-   stagetype: Execute\n    executiontime: 0s\n"
            "Summary: 0 succeeded, 0 failed, 0 skipped, 0 not executed. Reports: " +
                reportPath("pre-execution") + ", " + reportPath("post-execution") + "\n");
  EXPECT_EQ(ferroxtest::slurp(reportPath("pre-execution")), "[]\n");
  EXPECT_EQ(ferroxtest::slurp(reportPath("post-execution")), "[]\n");
}

// Covers each kind of change at once: record 1 gets a new name, gains member b and loses c, record
// 2 is created and record 3 deleted.
TEST_F(PipelineRun, DryRunAsksThenSkipsEveryChange) {
  desired->records = {smb(1, "New name", {"a", "b"}), smb(2, "Created", {"x"})};
  current->records = {smb(1, "Old name", {"a", "c"}), smb(3, "Gone")};
  options.ConfirmationBeforeStaringToExecute = true;
  options.DryRun = true;
  ASSERT_TRUE(run("y\n"));
  EXPECT_TRUE(crud->calls.empty());
  // The expected report is a file in the source tree, so a change to the YAML layout or to the
  // texts for skipped changes has to be made there too.
  EXPECT_EQ(ferroxtest::slurp(reportPath("post-execution")),
            ferroxtest::slurp(ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") +
                              "/src/syncer/testdata/dry-run-post-execution.yaml"));
}

// Breaks one stage per case and expects its message and nothing from later stages. In these
// messages "target" means the desired objects, read by source, and "current" means those read by
// target.
TEST_F(PipelineRun, StageFailuresEndTheRunWithTheirMessage) {
  const struct {
    const char* name;
    // A plain function pointer: the lambdas capture nothing and get the fixture as an argument.
    void (*arrange)(PipelineRun&);
    std::string message;
  } cases[] = {
      {"source", [](PipelineRun& r) { r.source->error = Error("no file"); },
       "Failed to load target Data objects: no file\n"},
      {"target", [](PipelineRun& r) { r.target->error = Error("no directory"); },
       "Failed to load current Data objects: no directory\n"},
      {"second processor",
       [](PipelineRun& r) {
         auto failing = std::make_shared<TestProcessor>("second");
         failing->error = Error("boom");
         r.processors = {
             std::make_shared<TestProcessor>("first", std::vector<ProcessingWarning>{{"w", "1"}}),
             failing};
       },
       "Processor pipeline (desc second) failed boom\n"},
      {"validator", [](PipelineRun& r) { r.validator->error = Error("On id 1: bad\n"); },
       "Data validation failed with: On id 1: bad\n\n"},
      {"kinds differ", [](PipelineRun& r) { r.current->kind = "dbl"; },
       "Failed to generate different with error: Diff can not be called with resource processing "
       "states of "
       "different type.\n\n"},
      {"no member changer", [](PipelineRun& r) { r.withMemberChanger = false; },
       "Failed to apply the changes with error: No member changer defined\n\n"},
  };
  for (const auto& c : cases) {
    PipelineRun& r = *this;
    // The cases share one fixture, so whatever an earlier case broke is repaired before arrange
    // breaks the next thing. A new case that touches another member needs its reset here.
    r.source->error.reset();
    r.target->error.reset();
    r.validator->error.reset();
    r.validator->calls = 0;
    r.processors.clear();
    r.current->kind = "smb";
    r.withMemberChanger = true;
    r.crud->calls.clear();
    fs::remove_all(dir / "tmp");
    fs::create_directory(dir / "tmp");
    desired->records = {smb(1, "New", {"m"})};
    current->records = {};
    c.arrange(r);
    auto result = run("");
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
    // Only the missing member changer fails after the plan was made, so it alone leaves a file:
    // the pre-execution report. A failed execution writes no second one.
    const bool diffed = std::string(c.name) == "no member changer";
    EXPECT_EQ(reportFiles().size(), diffed ? 1u : 0u)
        << c.name << ": no report before the plan, none after a failure";
    if (std::string(c.name) == "second processor") {
      // The validator sees the state after the processors, so a failing processor must keep it
      // from being called.
      EXPECT_EQ(validator->calls, 0);
    }
  }
}

// The report of the plan must be written before anything is changed; if it can't be, the run stops
// with the target untouched.
TEST_F(PipelineRun, WithoutTmpNothingIsExecuted) {
  desired->records = {smb(1, "New")};
  fs::remove_all(dir / "tmp");
  auto result = run("");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Failed to write report file: open " +
                                        reportPath("pre-execution") +
                                        ": No such file or directory\n");
  EXPECT_TRUE(crud->calls.empty());
}

TEST_F(PipelineRun, HtmlReportsNeedTheTemplate) {
  desired->records = {smb(1, "New")};
  options.OutputYaml = false;
  // The template is read during the run, and its absence stops the run before the first change,
  // just as a missing tmp does.
  fs::remove(dir / "templates/change-report.html");
  auto result = run("");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Failed to generate report: open " +
                                        (dir / "templates/change-report.html") +
                                        ": No such file or directory\n");
  EXPECT_TRUE(crud->calls.empty());

  // The same records again, now as YAML: the run succeeds though the template is still gone.
  options.OutputYaml = true;
  ASSERT_TRUE(run("")) << "YAML reports need no template";
  EXPECT_EQ(crud->calls, Strings{"create 1"});
}

// There is one Load for each of the two loaders, and writing the reports gets no entry of its own.
TEST_F(PipelineRun, StagesAreTimedInOrder) {
  desired->records = {smb(1, "New")};
  ASSERT_TRUE(run(""));
  Strings stages;
  for (const auto& s : pipeline->StageReports()) stages.push_back(s.StageType);
  EXPECT_EQ(stages, (Strings{"Load", "Load", "Validate", "Diff", "Execute"}));
}

TEST_F(PipelineRun, WithoutReportSlotNoFinalReports) {
  desired->records = {smb(1, "New")};
  // Assembled by hand, because run always passes a report generator and this test needs a null
  // one.
  console = std::make_unique<StringConsole>("");
  // The empty list of execution types for creates does not hold the create back, as the recorded
  // call shows.
  auto executor = NewCrudDiffExecutor(crud, crud, NewExecutionTypeJudgeImpl({{DiffCreate, {}}}, {}),
                                      NewConfirmationJudgeImpl({}), *console);
  auto p = NewPipeline(source, target, validator, {},
                       NewDefaultDiffer(NewDiffResourceImpl({}), true, {}), executor, options,
                       nullptr, SyncIo{*console, *clock, opener, dir.path()});
  ASSERT_TRUE(p->Process());
  EXPECT_EQ(crud->calls, Strings{"create 1"});
  // The null generator drops the post-execution report and the timing report, but the plan is
  // still written before execution.
  EXPECT_EQ(reportFiles(), Strings{"2022-08-07T10:00:00+0000-pre-execution-report.yaml"});
  EXPECT_EQ(output().find("timing report"), std::string::npos);
}

}  // namespace
}  // namespace ferroxctl::syncer

namespace ferroxctl::syncer {
namespace {

// An empty desired state is more likely a wrong input than a wish, so the run is refused when it
// would delete everything, unless the option allows it.
TEST_F(PipelineRun, AnEmptyDesiredStateDeletesEverythingOnlyWhenAllowed) {
  current->records = {smb(1, "One"), smb(2, "Two")};
  // No question is configured, so the "y" is never read: answering yes is not what lifts the
  // refusal.
  auto refused = run("y\n");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "The desired state holds no " + desired->Type() +
                " while the institution holds 2: every one of them would be deleted. Nothing "
                "was changed; check the input, or pass --allowDeleteAll if that is intended.\n");
  EXPECT_TRUE(crud->calls.empty());
  EXPECT_TRUE(reportFiles().empty()) << "stopped before the first report";

  options.AllowDeleteAll = true;
  ASSERT_TRUE(run("y\n"));
  EXPECT_EQ(crud->calls, (Strings{"delete 1", "delete 2"}));

  // A desired state of one record against many is an ordinary run.
  options.AllowDeleteAll = false;
  crud->calls.clear();
  // The crud double leaves the current records alone, so both are there again despite the deletes
  // before. Record 1 now matches and only record 2 is deleted.
  desired->records = {smb(1, "One")};
  ASSERT_TRUE(run("y\n"));
  EXPECT_EQ(crud->calls, Strings{"delete 2"});
}

// A kind that never deletes (its differ ignores deletes) loses nothing to an
// empty desired state: the run goes on and plans nothing, without asking for
// an override that would be meaningless.
TEST_F(PipelineRun, AnEmptyDesiredStateOfAKindThatNeverDeletesIsAnOrdinaryRun) {
  current->records = {smb(1, "One"), smb(2, "Two")};
  // The last argument lists the change types the differ leaves out. It is set before run, which
  // would otherwise put in the default differ.
  differ = NewDefaultDiffer(NewDiffResourceImpl({"MailBase.DisplayName"}), true, {DiffDelete});
  ASSERT_TRUE(run("")) << output();
  EXPECT_EQ(output().find("--allowDeleteAll"), std::string::npos) << output();
  EXPECT_TRUE(crud->calls.empty());
  EXPECT_FALSE(reportFiles().empty()) << "an ordinary run writes its plan";
}

}  // namespace
}  // namespace ferroxctl::syncer

namespace ferroxctl::syncer {
namespace {

// The end of a run tells the operator what happened: the summary line after
// the timing report counts every outcome and names both reports, and the
// outcome the command turns into its exit status agrees with it.
TEST_F(PipelineRun, TheSummaryLineEndsAnExecutedRun) {
  // Gives four changes: update 1 and create 2 succeed, create 4 fails and delete 3 is declined,
  // hence 2 succeeded, 1 failed, 1 skipped. One failed change does not end the run.
  desired->records = {smb(1, "New name"), smb(2, "Created"), smb(4, "Refused")};
  current->records = {smb(1, "Old name"), smb(3, "Gone")};
  // Matched against the text of a call, in the form that crud->calls records.
  crud->failing = {"create 4"};
  confirmations = {DiffDelete};
  ASSERT_TRUE(run("n\n"));  // the delete is declined
  EXPECT_TRUE(
      output().ends_with("Summary: 2 succeeded, 1 failed, 1 skipped, 0 not executed. Reports: " +
                         reportPath("pre-execution") + ", " + reportPath("post-execution") + "\n"))
      << output();
  const RunOutcome& outcome = pipeline->Outcome();
  EXPECT_TRUE(outcome.executed);
  EXPECT_FALSE(outcome.interrupted);
  EXPECT_EQ(outcome.planned, 4u);
  EXPECT_EQ(outcome.made, 2u);
  // A single failed change is enough for exit status 1, even though Process itself returned
  // success.
  EXPECT_EQ(exitStatusOf(outcome, false), 1);
}

// Ctrl-C during a change: that change is finished, the rest is left undone,
// and the post-execution report and the summary still say what happened.
TEST_F(PipelineRun, AnInterruptDuringAChangeStillWritesTheOutcome) {
  desired->records = {smb(1, "A"), smb(2, "B"), smb(3, "C")};
  interruption.emplace();
  bool announcedAsRunning = false;
  // Runs inside the crud call, so the interrupt arrives while create 1 is in progress. The flag is
  // read first, to show that the start of the changes was announced before the first one.
  crud->onCall = [&](const std::string& call) {
    announcedAsRunning = interruption->changesStarted;
    if (call == "create 1") interruption->raise();
  };
  ASSERT_TRUE(run(""));
  EXPECT_EQ(crud->calls, Strings{"create 1"});
  EXPECT_TRUE(announcedAsRunning) << "an interrupt now finishes the change in progress";
  const std::string post = ferroxtest::slurp(reportPath("post-execution"));
  EXPECT_NE(post.find("Not executed: the run was interrupted"), std::string::npos) << post;
  // The three creates run by id, so 2 and 3 are the ones left. They count as not executed, not as
  // skipped, and are named after the summary.
  EXPECT_TRUE(
      output().ends_with("Summary: 1 succeeded, 0 failed, 0 skipped, 2 not executed. Reports: " +
                         reportPath("pre-execution") + ", " + reportPath("post-execution") +
                         "\nLeft undone (2): create 2, create 3\n"))
      << output();
  // 130 is the usual shell status for a program ended by Ctrl-C: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(exitStatusOf(pipeline->Outcome(), false), 130);
}

// Ctrl-C at the global question answers it no; before the question (or with
// no question at all) it keeps every change from starting.
TEST_F(PipelineRun, AnInterruptBeforeTheFirstChangeExecutesNothing) {
  for (bool asked : {true, false}) {
    desired->records = {smb(1, "A")};
    crud->calls.clear();
    fs::remove_all(dir / "tmp");
    fs::create_directory(dir / "tmp");
    interruption.emplace();
    // Raised before the run begins, yet loading, comparing and the pre-execution report still take
    // place; the interrupt takes effect at the question or just before the first change.
    interruption->raise();
    options.ConfirmationBeforeStaringToExecute = asked;
    // The console's read gives up when interrupted, as at the end of input.
    ASSERT_TRUE(run("")) << asked;
    EXPECT_TRUE(crud->calls.empty()) << asked;
    EXPECT_EQ(reportFiles(), Strings{"2022-08-07T10:00:00+0000-pre-execution-report.yaml"})
        << asked;
    // With a question, the refusal line comes first and the interrupt line follows; without one,
    // only the interrupt line is printed.
    EXPECT_TRUE(output().ends_with(std::string(asked ? "Skipping execution of changes\n" : "") +
                                   "Interrupted: no change was executed.\n"))
        << output();
    EXPECT_EQ(exitStatusOf(pipeline->Outcome(), true), 130) << asked;
    // An interrupted question is a "no": the run never came to its changes.
    EXPECT_EQ(interruption->changesStarted, !asked) << asked;
  }
}

// --outputJson writes the plan and the outcomes as JSON beside the reports:
// the version first, then the stage and the changes, each as in the YAML
// report of the same stage.
TEST_F(PipelineRun, JsonPlanBesideTheReportsWhenAsked) {
  // One change of each record type: update 1, create 2 and delete 3.
  desired->records = {smb(1, "New name"), smb(2, "Created")};
  current->records = {smb(1, "Old name"), smb(3, "Gone")};
  options.OutputJson = true;
  ASSERT_TRUE(run(""));
  EXPECT_EQ(reportFiles(), (Strings{"2022-08-07T10:00:00+0000-post-execution-plan.json",
                                    "2022-08-07T10:00:00+0000-post-execution-report.yaml",
                                    "2022-08-07T10:00:00+0000-pre-execution-plan.json",
                                    "2022-08-07T10:00:00+0000-pre-execution-report.yaml"}));
  for (const char* stage : {"pre-execution", "post-execution"}) {
    SCOPED_TRACE(stage);
    // ordered_json keeps the keys as they stand in the file. The plain json type sorts them, and
    // "changes" would then come first whatever was written.
    auto plan = nlohmann::ordered_json::parse(
        ferroxtest::slurp(dir / fmt::format("tmp/2022-08-07T10:00:00+0000-{}-plan.json", stage)));
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan.begin().key(), "formatVersion");
    EXPECT_EQ(plan["formatVersion"], 1);
    EXPECT_EQ(plan["stage"], stage);
    auto report = yamlToJson(ferroxtest::slurp(reportPath(stage)));
    ASSERT_TRUE(report);
    // Both sides are parsed again into the plain type, so the contents are compared and the order
    // of keys within a change does not matter.
    EXPECT_EQ(nlohmann::json::parse(plan["changes"].dump()), nlohmann::json::parse(report->dump()));
  }
  auto post = nlohmann::json::parse(
      ferroxtest::slurp(dir / "tmp/2022-08-07T10:00:00+0000-post-execution-plan.json"));
  ASSERT_EQ(post["changes"].size(), 3u);
  // The delete comes first because the plan lists the changes in the order of execution, not in
  // that of the records above.
  EXPECT_EQ(post["changes"][0]["Type"], "delete");
  EXPECT_EQ(post["changes"][0]["ExecutionResult"], "Success");
}

}  // namespace
}  // namespace ferroxctl::syncer
