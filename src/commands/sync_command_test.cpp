/*
 * Checks how sync options become a pipeline's settings, then runs a whole sync with fakes in place
 * of the services. The first two tests are tables fed to parallelChanges and standardWiring. The
 * last builds the parts of one kind and processes them twice with different options, reading the
 * effects from the fake's log of calls and the list of opened reports.
 */
#include "commands/sync_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/options.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl {
namespace {

using namespace syncer;

using Strings = std::vector<std::string>;

// --parallel wins over the configuration key, which wins over 1; only a
// whole number from 1 to 64 is taken.
TEST(StandardWiring, ParallelFromTheOptionElseTheKeyElseOne) {
  struct Case {
    std::string option, key;
    int n;  // 0: refused
  } cases[] = {
      {"", "", 1},   {"", "8", 8},  {"4", "8", 4}, {"64", "", 64},   {"1", "", 1},  {"0", "", 0},
      {"65", "", 0}, {"-2", "", 0}, {"8x", "", 0}, {"", "eight", 0}, {" 8", "", 0}, {"8.0", "", 0},
  };
  // "8x" and "8.0" begin with a valid number and " 8" only has a space in front; they are refused
  // because the whole text must be the number.
  for (const auto& c : cases) {
    auto n = parallelChanges(c.option, c.key);
    if (c.n == 0) {
      ASSERT_FALSE(n) << c.option << "/" << c.key;
      EXPECT_NE(n.error().message.find("from 1 to 64"), std::string::npos) << n.error().message;
      continue;
    }
    ASSERT_TRUE(n) << c.option << "/" << c.key << ": " << n.error().message;
    EXPECT_EQ(*n, c.n) << c.option << "/" << c.key;
  }
  OptionValues values;
  values.parallel = "6";
  EXPECT_EQ(standardWiring(values).options.Parallel, 6);
  EXPECT_EQ(standardWiring(OptionValues{}).options.Parallel, 1) << "the default keeps today's run";
}

TEST(StandardWiring, FromTheSyncOptions) {
  // The expected lists are written as plain words, which also pins the text behind the constants.
  // In the third row both confirmation options are set and skipping wins: no change type is
  // confirmed.
  const struct {
    bool skip, actionLevel, noFerrox, dryRun, yaml;
    Strings confirmations;
    Strings allowed;
  } cases[] = {
      {false, false, false, false, false, {"delete"}, {"ferrox-api", "iam-api"}},
      {false, true, false, true, false, {"create", "update", "delete"}, {"ferrox-api", "iam-api"}},
      {true, true, true, false, true, {}, {"iam-api"}},
      {true, false, false, false, false, {}, {"ferrox-api", "iam-api"}},
  };
  for (const auto& c : cases) {
    OptionValues v;
    v.skipConfirmation = c.skip;
    v.actionLevelConfirmation = c.actionLevel;
    v.doNotUseFerroxApi = c.noFerrox;
    v.dryRun = c.dryRun;
    v.outputYaml = c.yaml;
    StandardWiring w = standardWiring(v);
    EXPECT_EQ(w.confirmations, c.confirmations);
    EXPECT_EQ(w.options.AllowedExecutionTypes, c.allowed);
    EXPECT_EQ(w.options.DryRun, c.dryRun);
    EXPECT_EQ(w.options.OutputYaml, c.yaml);
    EXPECT_EQ(w.options.ConfirmationBeforeStaringToExecute, !c.skip);
  }
}

// A kind's sync command through the standard wiring: the global question, the
// per-deletion question, the kind's map of services and its update paths.
TEST(StandardWiring, RunsAKindEndToEnd) {
  ferroxtest::TempDir dir;
  std::filesystem::create_directory(dir / "tmp");
  // Against the current state below, 1 differs in name and lacks member b, 2 is missing, and 3 and
  // 4 are left over: one update, one member addition, one creation and two deletions.
  auto desired =
      std::make_shared<ferroxtest::TestState>(std::vector<std::shared_ptr<entity::ResourceData>>{
          ferroxtest::smb(1, "Renamed", {"a", "b"}), ferroxtest::smb(2, "New")});
  auto current =
      std::make_shared<ferroxtest::TestState>(std::vector<std::shared_ptr<entity::ResourceData>>{
          ferroxtest::smb(1, "Old", {"a"}), ferroxtest::smb(3, "Gone"),
          ferroxtest::smb(4, "Also gone")});
  auto crud = std::make_shared<ferroxtest::TestCrud>();
  SyncParts parts;
  parts.source = std::make_shared<ferroxtest::TestLoader>(desired);
  parts.target = std::make_shared<ferroxtest::TestLoader>(current);
  parts.validator = std::make_shared<ferroxtest::TestValidator>();
  parts.updatePaths = {"MailBase.DisplayName"};
  parts.hasMembers = true;
  // Member updates alone go through the IAM API, which lets the second run tell the two APIs
  // apart.
  parts.executionTypes = {{DiffCreate, {ExecutionFerroxApi}},
                          {DiffUpdate, {ExecutionFerroxApi}},
                          {DiffDelete, {ExecutionFerroxApi}},
                          {DiffMemberUpdate, {ExecutionIamApi}}};
  parts.crud = crud;
  // One object takes both record and member changes, so its log shows their order across both.
  parts.memberChanger = crud;
  OptionValues values;
  values.outputYaml = true;
  StringConsole console("y\ny\nn\n");  // run; delete 3; not delete 4
  FakeClock clock;
  ferroxtest::RecordingOpener opener;
  ASSERT_TRUE(
      NewSyncPipeline(parts, values, SyncIo{console, clock, opener, dir.path()})->Process());
  // The deletion of 4 is absent because its question was answered with n; the other changes had no
  // question of their own.
  EXPECT_EQ(crud->calls, (Strings{"delete 3", "update 1", "create 2", "add 1 [b]"}));
  EXPECT_EQ(opener.opened.size(), 1u);

  // The same loaders are used again, so the member addition is planned once more, while the
  // changes that need the Ferrox API are not carried out. The console gets no input, so a question
  // would find no answer.
  values.doNotUseFerroxApi = true;
  values.skipConfirmation = true;
  crud->calls.clear();
  StringConsole quiet("");
  ASSERT_TRUE(NewSyncPipeline(parts, values, SyncIo{quiet, clock, opener, dir.path()})->Process());
  EXPECT_EQ(crud->calls, Strings{"add 1 [b]"})
      << "only the IAM API is allowed, and nothing is asked";
  // The opener is shared with the first run, so a count of 1 means none was added.
  EXPECT_EQ(opener.opened.size(), 1u) << "no report opened without the question";
}

}  // namespace
}  // namespace ferroxctl
