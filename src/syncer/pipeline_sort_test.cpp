/*
 * Checks the free functions of the pipeline without running a sync: the ordering of planned
 * changes, the global question and the timing text. Plans are built by hand, and the question runs
 * against a scripted console and an opener that records paths or returns a chosen error. Expected
 * texts are compared in full where the operator sees them, so a change in wording fails here.
 */
#include <gtest/gtest.h>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/opener.hpp"
#include "syncer/pipeline.hpp"
#include "testing/recording_opener.hpp"

namespace ferroxctl::syncer {
namespace {

using namespace std::chrono_literals;

// Fills just the two fields that sorting reads.
std::shared_ptr<DiffAction> action(const char* type, const char* id) {
  auto a = std::make_shared<DiffAction>();
  a->Type = type;
  a->TargetSystemResourceId = id;
  return a;
}

// Flattens a plan to "type id" strings, so a failed comparison shows the whole order at once.
std::vector<std::string> order(const ResourceDataDiff& diff) {
  std::vector<std::string> out;
  for (const auto& a : diff) out.push_back(a->Type + " " + a->TargetSystemResourceId);
  return out;
}

TEST(SortDiff, DeletesFirstThenUpdatesCreatesMemberUpdatesThenOthersEachById) {
  // Four creates cover the byte order: "B" (0x42), "a" (0x61), "b" (0x62), then "é", whose first
  // byte is 0xC3. "rename" stands for a type without a rank of its own and must come last.
  ResourceDataDiff diff = {action("create", "b"), action("member-update", "a"),
                           action("delete", "c"), action("update", "a"),
                           action("create", "a"), action("rename", "a"),
                           action("create", "B"), action("create", "\xc3\xa9")};
  sortDiff(diff);
  EXPECT_EQ(order(diff),
            (std::vector<std::string>{"delete c", "update a", "create B", "create a", "create b",
                                      "create \xc3\xa9", "member-update a", "rename a"}));
}

// The line ending isn't part of the answer, be it "\n", "\r\n" or none at all, but a leading space
// or a capital letter makes it a refusal.
TEST(GlobalConfirmation, OnlyExactlyYConfirms) {
  const struct {
    const char* input;
    bool confirmed;
    const char* said;
  } cases[] = {
      {"y\n", true, "Changes will be executed\n"},
      {"y\r\n", true, "Changes will be executed\n"},
      {"y", true, "Changes will be executed\n"},
      {"Y\n", false, "Skipping execution of changes\n"},
      {"yes\n", false, "Skipping execution of changes\n"},
      {" y\n", false, "Skipping execution of changes\n"},
      {"\n", false, "Skipping execution of changes\n"},
  };
  for (const auto& c : cases) {
    // Console and opener are new in each round, so the output and the list of opened paths belong
    // to one case.
    StringConsole console(c.input);
    FakeClock clock;
    ferroxtest::RecordingOpener opener;
    auto answer = askGlobalConfirmation(SyncIo{console, clock, opener, ""}, "./tmp/r.html");
    ASSERT_TRUE(answer) << c.input;
    EXPECT_EQ(*answer, c.confirmed) << c.input;
    EXPECT_EQ(opener.opened, std::vector<std::string>{"./tmp/r.html"});
    EXPECT_EQ(
        console.output(),
        std::string("Report has been opened in the browser, please check the report now.\n[y]: ") +
            c.said);
  }
}

TEST(GlobalConfirmation, EndOfInputAndAFailingOpenerAreErrors) {
  StringConsole console("");
  FakeClock clock;
  ferroxtest::RecordingOpener opener;
  auto answer = askGlobalConfirmation(SyncIo{console, clock, opener, ""}, "./tmp/r.html");
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().message.find("end of input"), std::string::npos);

  // Holds a valid "y", so the failure can come from the opener alone.
  StringConsole untouched("y\n");
  opener.error = Error("exec: \"xdg-open\": executable file not found");
  answer = askGlobalConfirmation(SyncIo{untouched, clock, opener, ""}, "./tmp/r.html");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "exec: \"xdg-open\": executable file not found");
  EXPECT_EQ(untouched.output(), "") << "nothing is asked when the report can't be shown";
}

// Covers the unit choices: 250400us prints as 250.4ms, 3min + 2250ms is 182.25 seconds and prints
// as 3m2.25s, and zero is plain 0s. Both Load entries must survive as separate items.
TEST(TimingReport, StagesInOrderWithDurationTexts) {
  EXPECT_EQ(timingReportYaml({{"Load", 1500ms},
                              {"Load", 250400us},
                              {"Validate", 812us},
                              {"Diff", 3min + 2250ms},
                              {"Execute", 0ns}}),
            "-   stagetype: Load\n    executiontime: 1.5s\n"
            "-   stagetype: Load\n    executiontime: 250.4ms\n"
            "-   stagetype: Validate\n    executiontime: 812µs\n"
            "-   stagetype: Diff\n    executiontime: 3m2.25s\n"
            "-   stagetype: Execute\n    executiontime: 0s\n");
}

}  // namespace
}  // namespace ferroxctl::syncer
