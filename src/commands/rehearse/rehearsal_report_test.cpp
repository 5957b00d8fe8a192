/*
 * Builds a small sync plan in memory and checks what is made of it: the trip through its JSON form
 * and back, the failure and second-run texts, and the exit status. One sample plan serves the
 * reading test and the text test, so a change to it shows up in both. Expected plan texts come
 * from syncer::planText rather than from literals, which ties the report to the sync's own
 * display. The refusals and the statuses are tables of cases, with each row's text or name printed
 * when it fails.
 */
#include "commands/rehearse/rehearsal_report.hpp"

#include <gtest/gtest.h>

#include "syncer/plan_text.hpp"
#include "syncer/report_json.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::rehearse {
namespace {

using syncer::DiffAction;
using syncer::ResourceDataDiff;

std::shared_ptr<DiffAction> action(std::string type, std::string id, std::string result = "",
                                   std::string msg = "") {
  auto a = std::make_shared<DiffAction>();
  a->Type = std::move(type);
  a->TargetSystemResourceId = std::move(id);
  // Reads the stored id, since the parameter `id` was moved from on the line before.
  a->Email = a->TargetSystemResourceId + "@morna.example";
  a->ExecutionResult = std::move(result);
  a->Msg = std::move(msg);
  return a;
}

// A plan of every change type, as the sync writes it with --outputJson.
ResourceDataDiff samplePlan() {
  // This change keeps an empty outcome, so the failure text must pass over changes that merely did
  // not succeed.
  auto update = action(syncer::DiffUpdate, "morna-dbl-7");
  update->Data = ferroxtest::smb(7, "Board (MORNA)");
  // Three kinds of entry: a changed value, one created from nothing (a null old value) and a
  // password whose old and new values must both be hidden.
  update->Changelog = syncer::Changelog{
      {syncer::ChangeUpdate, {"MailBase", "DisplayName"}, "Board", "Board (MORNA)"},
      {syncer::ChangeCreate, {"MailBase", "EmailAliases", "0"}, nullptr, "vorstand@morna.example"},
      {syncer::ChangeUpdate, {"MailboxBase", "AdPassword"}, "old", "s3cret"}};
  // The message ends in a newline of its own; the failure text below expects just one line end
  // after it.
  auto members = action(syncer::DiffMemberUpdate, "morna-dbl-7", syncer::ExecutionError,
                        "failed to add members.\n");
  members->MembersToAdd = std::vector<std::string>{"lschmid", "ghost@nowhere.example"};
  members->MembersToRemove = std::vector<std::string>{"old"};
  // The failed member change stays last because the second-run test takes it with back().
  return {action(syncer::DiffDelete, "morna-dbl-1", syncer::ExecutionSuccess), update,
          action(syncer::DiffCreate, "morna-dbl-9", syncer::ExecutionSuccess), members};
}

// The plan read back from its JSON form is shown as the sync showed it.
TEST(PlanOfJson, ReadsThePlanTheSyncShowed) {
  const ResourceDataDiff plan = samplePlan();
  auto read = planOfJson(syncer::jsonPlanOf(plan, "post-execution"));
  ASSERT_TRUE(read) << read.error().message;
  // The plan read back is rendered with the extra `true`, the original without it, and both must
  // give the same text.
  const std::string shown = syncer::planText(*read, true);
  EXPECT_EQ(shown, syncer::planText(plan));
  // The plain values as they are, the secret ones hidden, as the JSON has them.
  EXPECT_NE(shown.find("MailBase.DisplayName: \"Board\" → \"Board (MORNA)\""), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("MailboxBase.AdPassword: <hidden> → <hidden>"), std::string::npos) << shown;
  // Searches the whole text, so the new password may not turn up in another line either.
  EXPECT_EQ(shown.find("s3cret"), std::string::npos);
  // The sizes must match before the loop, which indexes both plans with one counter.
  ASSERT_EQ(read->size(), plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ((*read)[i]->ExecutionResult, plan[i]->ExecutionResult);
    EXPECT_EQ((*read)[i]->Msg, plan[i]->Msg);
  }
  // A plan with an empty list of changes is valid and reads as empty, unlike one that lacks
  // "changes", which is refused below.
  auto empty = planOfJson(syncer::jsonPlanOf({}, "pre-execution"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// Each row gets one step further than the one before: no JSON at all, a wrong version, no list of
// changes, then a list whose element is a number.
TEST(PlanOfJson, RefusesWhatIsNoPlanOfThisFormat) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"not json", "the JSON plan is not JSON"},
      {R"({"formatVersion": 2, "changes": []})", "the JSON plan has format version 2, not 1"},
      {R"({"formatVersion": 1})", "the JSON plan has no changes"},
      {R"({"formatVersion": 1, "changes": [3]})", "a change of the JSON plan is not an object"},
  };
  for (const auto& c : cases) {
    auto r = planOfJson(c.text);
    // Stops here on an unexpected success, because error() may only be read from a failed result.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error);
  }
}

TEST(RehearsalReport, SaysWhatFailedAndWhetherTheSecondRunIsQuiet) {
  const ResourceDataDiff executed = samplePlan();
  EXPECT_EQ(failuresText(executed),
            "What failed:\n"
            "  member-update morna-dbl-7 (morna-dbl-7@morna.example): failed to add members.\n");
  // The escape character is in the id and so also in the derived address; both must be printed as
  // \x1b. The empty message becomes "no reason given".
  EXPECT_EQ(failuresText({action(syncer::DiffCreate, "x\x1b", syncer::ExecutionError)}),
            "What failed:\n  create x\\x1b (x\\x1b@morna.example): no reason given\n");
  EXPECT_EQ(failuresText({action(syncer::DiffCreate, "x", syncer::ExecutionSuccess)}),
            "What failed: nothing\n");

  EXPECT_EQ(secondRunText({}), "The second run: converges\n");
  // A plan with one change left is enough for the second run not to converge.
  ResourceDataDiff again = {executed.back()};
  EXPECT_EQ(secondRunText(again),
            "The second run would still make these changes:\n" + syncer::planText(again, true));
}

// The status a script reads, as the sync's own would be.
TEST(RehearsalReport, StatusFollowsTheSyncs) {
  const ResourceDataDiff plan = {action(syncer::DiffCreate, "a")};
  const ResourceDataDiff done = {action(syncer::DiffCreate, "a", syncer::ExecutionSuccess)};
  const ResourceDataDiff failed = {action(syncer::DiffCreate, "a", syncer::ExecutionError)};
  struct Case {
    std::string name;
    ResourceDataDiff plan, executed;
    bool stopped, detailed;
    int status;
  } cases[] = {
      {"nothing to do", {}, {}, false, true, 0},
      {"changes, plain status", plan, done, false, false, 0},
      {"changes, detailed status", plan, done, false, true, 2},
      {"a change failed", plan, failed, false, false, 1},
      {"a change failed, detailed status", plan, failed, false, true, 1},
      {"the sync stopped before its changes", {}, {}, true, true, 1},
  };
  // A failure outranks the detailed status: one planned create that failed gives 1 and not 2. A
  // stopped sync gives 1 even though both its plans are empty.
  for (const auto& c : cases)
    EXPECT_EQ(rehearsalStatus(c.plan, c.executed, c.stopped, c.detailed), c.status) << c.name;
}

}  // namespace
}  // namespace ferroxctl::rehearse
