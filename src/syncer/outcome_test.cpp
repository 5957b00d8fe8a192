/*
 * Checks how the outcomes in a plan's changes become exit statuses, the summary line and the list
 * of changes left undone. The changes are built with their outcomes already set, so no executor
 * runs. The interrupted flag and the report names are set by hand after outcomeOf, which does not
 * fill them.
 */
#include "syncer/outcome.hpp"

#include <gtest/gtest.h>

namespace ferroxctl::syncer {
namespace {

// An empty result stands for a change without outcome.
std::shared_ptr<DiffAction> ended(const char* type, const char* id, const char* result,
                                  bool announced = false) {
  auto a = std::make_shared<DiffAction>();
  a->Type = type;
  a->TargetSystemResourceId = id;
  a->ExecutionResult = result;
  a->Announced = announced;
  return a;
}

// What scripts and cron jobs read: "nothing to do", "changes pending",
// "failed" and "interrupted" apart, with and without --detailedExitCode.
TEST(RunOutcome, ExitStatusTellsTheRunsApart) {
  // The plain and detailed columns hold the status without and with the detailed option. They
  // differ in the rows where fewer changes were made than planned and none failed or was
  // interrupted.
  const struct {
    const char* name;
    ResourceDataDiff diff;
    bool interrupted;
    int plain, detailed;
  } cases[] = {
      {"nothing planned", {}, false, 0, 0},
      {"all made",
       {ended(DiffCreate, "a", "Success"), ended(DiffUpdate, "b", "Success")},
       false,
       0,
       0},
      {"dry run or declined",
       {ended(DiffCreate, "a", "Skipped"), ended(DiffUpdate, "b", "")},
       false,
       0,
       2},
      {"one skipped of two",
       {ended(DiffCreate, "a", "Success"), ended(DiffDelete, "b", "Skipped")},
       false,
       0,
       2},
      {"one failed",
       {ended(DiffCreate, "a", "Success"), ended(DiffUpdate, "b", "Error")},
       false,
       1,
       1},
      {"only announced", {ended(DiffDelete, "g", "Skipped", true)}, false, 0, 0},
      {"announced beside made",
       {ended(DiffDelete, "g", "Skipped", true), ended(DiffCreate, "a", "Success")},
       false,
       0,
       0},
      {"interrupted after a failure",
       {ended(DiffCreate, "a", "Error"), ended(DiffUpdate, "b", "")},
       true,
       130,
       130},
  };
  for (const auto& c : cases) {
    RunOutcome outcome = outcomeOf(c.diff);
    // Has to follow outcomeOf, whose fresh result starts with the flag false.
    outcome.interrupted = c.interrupted;
    EXPECT_EQ(exitStatusOf(outcome, false), c.plain) << c.name;
    EXPECT_EQ(exitStatusOf(outcome, true), c.detailed) << c.name;
  }
}

TEST(RunOutcome, SummaryCountsEveryOutcomeAndNamesTheReports) {
  ResourceDataDiff diff = {ended(DiffDelete, "g", "Skipped", true),
                           ended(DiffUpdate, "a", "Success"), ended(DiffCreate, "b", "Success"),
                           ended(DiffCreate, "c", "Error"), ended(DiffMemberUpdate, "a", "")};
  RunOutcome outcome = outcomeOf(diff);
  // Five changes less the announced one make 4 planned, yet the announced one is the "1 skipped"
  // of the summary below.
  EXPECT_EQ(outcome.planned, 4u);
  EXPECT_EQ(outcome.made, 2u);
  outcome.preReport = "./tmp/pre.html";
  // postReport is still empty here, so no comma follows the first name.
  EXPECT_EQ(summaryLine(outcome),
            "Summary: 2 succeeded, 1 failed, 1 skipped, 1 not executed. Reports: ./tmp/pre.html\n");
  outcome.postReport = "./tmp/post.html";
  EXPECT_EQ(summaryLine(outcome),
            "Summary: 2 succeeded, 1 failed, 1 skipped, 1 not executed. Reports: ./tmp/pre.html, "
            "./tmp/post.html\n");
}

TEST(RunOutcome, LeftUndoneNamesTheFirstTenAndCountsTheRest) {
  ResourceDataDiff diff = {ended(DiffCreate, "done", "Success")};
  EXPECT_EQ(leftUndoneLine(diff), "");
  // The escape byte in the id must come out as visible text, so that printing the line does not
  // clear the operator's screen.
  diff.push_back(ended(DiffUpdate, "x\x1b[2J", ""));
  EXPECT_EQ(leftUndoneLine(diff), "Left undone (1): update x\\x1b[2J\n");
  // Eleven more make 12 without outcome: x and nine of the n changes are named, and 2 are counted.
  for (int i = 0; i < 11; ++i) diff.push_back(ended(DiffCreate, "n", ""));
  EXPECT_EQ(leftUndoneLine(diff),
            "Left undone (12): update x\\x1b[2J, create n, create n, create n, create n, create n, "
            "create n, create n, create n, create n … and 2 more\n");
}

}  // namespace
}  // namespace ferroxctl::syncer
