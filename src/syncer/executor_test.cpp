/*
 * Exercises the executor's sequential path, then the execution type judge and the operator's
 * confirmation on their own. The executor tests build a small plan with change and members, run it
 * against a TestCrud that records its calls and refuses the ones named in failing, and feed the
 * operator's answers through a StringConsole. They then compare three things: the calls made, the
 * outcome and message left in each change, and the console text. One TestCrud usually serves as
 * both Crud and MemberChanger, so its call list shows the order across both.
 */
#include "syncer/executor.hpp"

#include <gtest/gtest.h>

#include "support/console.hpp"
#include "syncer/judges.hpp"
#include "syncer/printing.hpp"
#include "syncer/record_view.hpp"
#include "testing/manual_interruption.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

using ferroxtest::smb;
using ferroxtest::TestCrud;

// Builds a change whose id, address and record all follow from one number. Member updates get no
// record, which is why their texts show <nil> in its place; any other type, even an unknown one,
// gets one.
std::shared_ptr<DiffAction> change(const char* type, std::int64_t id) {
  auto a = std::make_shared<DiffAction>();
  a->Type = type;
  a->TargetSystemResourceId = std::to_string(id);
  a->Email = fmt::format("smb{}@morna.example", id);
  if (std::string(type) != DiffMemberUpdate) a->Data = smb(id, fmt::format("Mailbox {}", id));
  return a;
}

std::shared_ptr<DiffAction> members(std::int64_t id, std::vector<std::string> add,
                                    std::vector<std::string> remove) {
  auto a = change(DiffMemberUpdate, id);
  a->MembersToAdd = std::move(add);
  a->MembersToRemove = std::move(remove);
  return a;
}

// Has no entry for "rename", so a change of that type makes the judge fail. Member updates need a
// different service from the rest, which lets a test withhold one and keep the other.
const ExecutionTypeJudgeImpl::Map byType = {{DiffCreate, {ExecutionFerroxApi}},
                                            {DiffUpdate, {ExecutionFerroxApi}},
                                            {DiffDelete, {ExecutionFerroxApi}},
                                            {DiffMemberUpdate, {ExecutionIamApi}}};

// Returns a fresh value, so a test can set DryRun or Interrupt on its own copy.
ExecutorOptions allowAll() {
  return {.AllowedExecutionTypes = {ExecutionFerroxApi, ExecutionIamApi}};
}

// Every way a change can end, in one run: the outcome, the message and what
// the operator saw, and the run goes on after each failure.
TEST(CrudDiffExecutor, OutcomesOfJudgesPromptsAndFailures) {
  // Each change stands for one ending: declined, confirmed, plain success, refused create, added
  // members, a refused add followed by a remove, an unknown type, and a question that meets the
  // end of input.
  ResourceDataDiff diff = {change(DiffDelete, 1),    change(DiffDelete, 2), change(DiffUpdate, 3),
                           change(DiffCreate, 4),    change(DiffCreate, 5), members(6, {"a"}, {}),
                           members(7, {"x"}, {"y"}), change("rename", 8),   change(DiffDelete, 9)};
  // Rendered before the run, because Execute writes outcomes and messages into these same changes
  // while it prints each counter ahead of that.
  std::vector<std::string> printed;
  for (size_t i = 0; i < diff.size(); ++i) {
    printed.push_back(fmt::format("[{:3}/{:3}] Action to process: {}\n", i + 1, diff.size(),
                                  actionText(*diff[i], true)));
  }
  auto crud = std::make_shared<TestCrud>();
  // The entries are the leading part of the calls to refuse: "add 7" stops "add 7 [x]" and leaves
  // "remove 7 [y]" alone.
  crud->failing = {"create 4", "add 7"};
  StringConsole console("yes\ny\n");  // delete 1: "yes" is no; delete 2: y; delete 9: end of input
  auto executor = NewCrudDiffExecutor(crud, crud, NewExecutionTypeJudgeImpl(byType, {}),
                                      NewConfirmationJudgeImpl({DiffDelete}), console);
  ASSERT_TRUE(executor->Execute(diff, allowAll()));

  // Deletes 1 and 9 were not confirmed and the rename had no execution type, so none of them
  // reaches the kind. The remove for 7 is there although its add was refused.
  EXPECT_EQ(crud->calls, (std::vector<std::string>{"delete 2", "update 3", "create 4", "create 5",
                                                   "add 6 [a]", "add 7 [x]", "remove 7 [y]"}));
  // Despite its name, msgStart is compared with the whole message. The rename's text ends in
  // "type.\n.\n" because the judge's error brings its own line break and the surrounding sentence
  // then adds a full stop and another.
  const struct {
    const char* result;
    std::string msgStart;
  } expected[] = {
      {"Skipped", "User did not confirm execution"},
      {"Success", ""},
      {"Success", ""},
      {"Error",
       "Execution of action {create 4 smb4@morna.example <SharedMailbox 4> <nil> <nil> <nil>  } "
       "failed: "
       "failed to create resource. Original error message was create 4 refused.\n"},
      {"Success", ""},
      {"Success", ""},
      {"Error",
       "Execution of action {member-update 7 smb7@morna.example <nil> <nil> [x] [y]  } failed: "
       "failed to add members. Original error message was add 7 [x] refused.\n"},
      {"Error",
       "Execution of action {rename 8 smb8@morna.example <SharedMailbox 8> <nil> <nil> <nil>  } "
       "failed: "
       "failed to determine execution type. Original error message was Could not determine "
       "execution "
       "type.\n.\n"},
      {"Skipped", "User did not confirm execution"},
  };
  for (size_t i = 0; i < diff.size(); ++i) {
    EXPECT_EQ(diff[i]->ExecutionResult, expected[i].result) << i;
    EXPECT_EQ(diff[i]->Msg, expected[i].msgStart) << i;
  }

  // These deletes carry no changelog, so the prompt goes straight from the record to the question.
  const std::string prompt1 =
      "After the execution the data will be: " + describeRecord(*diff[0]->Data) + "\n[y]: ";
  const std::string prompt2 =
      "After the execution the data will be: " + describeRecord(*diff[1]->Data) + "\n[y]: ";
  const std::string prompt9 =
      "After the execution the data will be: " + describeRecord(*diff[8]->Data) + "\n[y]: ";
  // Compares the complete output, so an extra or missing line anywhere fails. The messages of the
  // refused changes already end in a line break and get no second one, while "User did not confirm
  // execution" gets one from the executor.
  EXPECT_EQ(console.output(),
            "Got a total of 9 actions that need to be executed. Now starting execution.\n" +
                printed[0] + prompt1 + "Skipping the action\nUser did not confirm execution\n" +
                printed[1] + prompt2 + "Action will be executed\n" + printed[2] + printed[3] +
                diff[3]->Msg + "Execution failed with an error.\n" + printed[4] + printed[5] +
                printed[6] + diff[6]->Msg + "Execution failed with an error.\n" +
                printed[7] +  // a judge failure prints nothing
                printed[8] + prompt9 + "User did not confirm execution\n");
}

// Each row gives the members to add and remove, which kinds of call are refused, and what must
// follow. An empty list must produce no call at all, and a refused add must not keep the remove
// from being tried.
TEST(CrudDiffExecutor, MemberChangesAddThenRemoveWhateverTheFirstGave) {
  const struct {
    std::vector<std::string> add, remove;
    std::set<std::string> failing;
    std::vector<std::string> calls;
    const char* result;
    // When both calls fail, Msg names the remove, as the later text replaces the earlier one.
    const char* msgNames;  // the failed call named in Msg
  } cases[] = {
      {{"a"}, {}, {}, {"add 1 [a]"}, "Success", ""},
      {{}, {"b"}, {}, {"remove 1 [b]"}, "Success", ""},
      {{"a"}, {"b"}, {"add"}, {"add 1 [a]", "remove 1 [b]"}, "Error", "failed to add members"},
      {{"a"},
       {"b"},
       {"remove"},
       {"add 1 [a]", "remove 1 [b]"},
       "Error",
       "failed to remove members"},
      {{"a"},
       {"b"},
       {"add", "remove"},
       {"add 1 [a]", "remove 1 [b]"},
       "Error",
       "failed to remove members"},
  };
  for (const auto& c : cases) {
    auto crud = std::make_shared<TestCrud>();
    crud->failing = c.failing;
    ResourceDataDiff diff = {members(1, c.add, c.remove)};
    StringConsole console;
    auto executor = NewCrudDiffExecutor(crud, crud, NewExecutionTypeJudgeImpl(byType, {}),
                                        NewConfirmationJudgeImpl({}), console);
    ASSERT_TRUE(executor->Execute(diff, allowAll()));
    EXPECT_EQ(crud->calls, c.calls);
    EXPECT_EQ(diff[0]->ExecutionResult, c.result);
    // For the successful rows msgNames is empty, and searching for an empty string succeeds on any
    // text, so this line tells something only for the failures.
    EXPECT_NE(diff[0]->Msg.find(c.msgNames), std::string::npos) << diff[0]->Msg;
    // Every failing call is printed.
    for (const auto& call : c.calls) {
      // Cuts the call at its first space, so "add 1 [a]" becomes "add" and can be looked up among
      // the refused kinds.
      const bool failed = c.failing.contains(call.substr(0, call.find(' ')));
      // Works both ways: a refused call must show up in the output and a successful one must not.
      // With both refused, this is what proves the add's failure was still printed, since Msg no
      // longer names it.
      EXPECT_EQ(console.output().find(call + " refused") != std::string::npos, failed) << call;
    }
  }
}

// The members of a resource this run did not create have nowhere to go: an
// operator who declined the create must not get a member change anyway (or
// its certain failure), and a refused create must not be followed by a
// second error for the same resource.
TEST(CrudDiffExecutor, MembersOfAResourceNotCreatedAreNotChanged) {
  // Four ways for a create to end without success. The last one withholds the service that creates
  // need but allows the one for member updates, so the member change could run if the missing
  // resource did not hold it back.
  const struct {
    const char* why;
    std::string answers;
    std::set<std::string> failing;
    std::vector<ActionExecutionType> allowed;
  } cases[] = {
      {"declined", "n\n", {}, {ExecutionFerroxApi, ExecutionIamApi}},
      {"end of input", "", {}, {ExecutionFerroxApi, ExecutionIamApi}},
      {"refused", "y\n", {"create 1"}, {ExecutionFerroxApi, ExecutionIamApi}},
      {"service not available", "y\n", {}, {ExecutionIamApi}},
  };
  for (const auto& c : cases) {
    auto crud = std::make_shared<TestCrud>();
    crud->failing = c.failing;
    // The create of 1 is followed by its members; 2 already exists.
    ResourceDataDiff diff = {change(DiffCreate, 1), members(1, {"a"}, {}), members(2, {"b"}, {})};
    StringConsole console(c.answers);
    auto executor = NewCrudDiffExecutor(crud, crud, NewExecutionTypeJudgeImpl(byType, {}),
                                        NewConfirmationJudgeImpl({DiffCreate}), console);
    ASSERT_TRUE(executor->Execute(diff, {.AllowedExecutionTypes = c.allowed})) << c.why;
    // Resource 2 has no create in this plan, so its members are changed in every case. A create
    // call is expected only where the create was tried and refused; the other cases stop before
    // the kind is called.
    std::vector<std::string> expectedCalls{"add 2 [b]"};
    if (!c.failing.empty()) expectedCalls.insert(expectedCalls.begin(), "create 1");
    EXPECT_EQ(crud->calls, expectedCalls) << c.why;
    EXPECT_EQ(diff[1]->ExecutionResult, "Skipped") << c.why;
    EXPECT_EQ(diff[1]->Msg, "Skipped because the resource 1 was not created") << c.why;
    // The leading line break in the search text makes sure the message starts a line of its own.
    EXPECT_NE(console.output().find("\nSkipped because the resource 1 was not created\n"),
              std::string::npos)
        << c.why;
    EXPECT_EQ(diff[2]->ExecutionResult, "Success") << c.why;
  }
  // A create that went through is followed by its members as before.
  auto crud = std::make_shared<TestCrud>();
  // The counterpart: with the create confirmed and successful, the same member change must go
  // through, so the skip above depends on the create's outcome and not on its mere presence.
  ResourceDataDiff diff = {change(DiffCreate, 1), members(1, {"a"}, {})};
  StringConsole console("y\n");
  auto executor = NewCrudDiffExecutor(crud, crud, NewExecutionTypeJudgeImpl(byType, {}),
                                      NewConfirmationJudgeImpl({DiffCreate}), console);
  ASSERT_TRUE(executor->Execute(diff, allowAll()));
  EXPECT_EQ(crud->calls, (std::vector<std::string>{"create 1", "add 1 [a]"}));
  EXPECT_EQ(diff[1]->ExecutionResult, "Success");
}

TEST(CrudDiffExecutor, UnavailableServicesSkipTheChangeNamingThem) {
  auto crud = std::make_shared<TestCrud>();
  ResourceDataDiff diff = {members(1, {"a"}, {}), change(DiffCreate, 2)};
  StringConsole console;
  // Uses its own map in place of byType: member updates need a service that is not allowed below,
  // and creates need none, given as an empty list.
  auto executor = NewCrudDiffExecutor(
      crud, crud,
      NewExecutionTypeJudgeImpl({{DiffMemberUpdate, {ExecutionFerroxApi}}, {DiffCreate, {}}}, {}),
      NewConfirmationJudgeImpl({}), console);
  ASSERT_TRUE(executor->Execute(diff, {.AllowedExecutionTypes = {ExecutionIamApi}}));
  EXPECT_EQ(diff[0]->ExecutionResult, "Skipped");
  EXPECT_EQ(diff[0]->Msg,
            "Could not be executed because execution types [ferrox-api] not available.");
  EXPECT_NE(console.output().find(
                "\nCould not be executed because execution types [ferrox-api] not available.\n"),
            std::string::npos);
  // A change needing no service at all runs.
  EXPECT_EQ(diff[1]->ExecutionResult, "Success");
  EXPECT_EQ(crud->calls, std::vector<std::string>{"create 2"});
}

TEST(CrudDiffExecutor, DryRunSkipsEverythingWithoutAskingAndCountsInThreePlaces) {
  ResourceDataDiff diff;
  // 120 changes make the total fill all three places, so the padding of smaller positions shows up
  // in the counter.
  for (int i = 1; i <= 120; ++i) diff.push_back(change(DiffDelete, i));
  auto crud = std::make_shared<TestCrud>();
  // An answer is waiting and deletes do call for confirmation, so a question would be possible
  // here; the dry run has to settle the changes before it comes to that.
  StringConsole console("y\n");
  auto executor = NewCrudDiffExecutor(crud, crud, NewExecutionTypeJudgeImpl(byType, {}),
                                      NewConfirmationJudgeImpl({DiffDelete}), console);
  ExecutorOptions options = allowAll();
  options.DryRun = true;
  ASSERT_TRUE(executor->Execute(diff, options));
  EXPECT_TRUE(crud->calls.empty());
  for (const auto& a : diff) {
    EXPECT_EQ(a->ExecutionResult, "Skipped");
    EXPECT_EQ(a->Msg, "Skipped because of dry run");
  }
  const std::string out = console.output();
  // Position 7 is padded to "  7", while 120 below needs no padding.
  EXPECT_NE(out.find("\n[  7/120] Action to process: {Type:delete TargetSystemResourceId:7 "),
            std::string::npos);
  EXPECT_NE(out.find("\n[120/120] Action to process: "), std::string::npos);
  EXPECT_EQ(out.find("[y]"), std::string::npos);
}

TEST(CrudDiffExecutor, MemberChangeWithoutMemberChangerEndsTheRun) {
  // The create after the member change would succeed by itself; it is there to show that the run
  // really ends and does not just pass over the member change.
  ResourceDataDiff diff = {change(DiffCreate, 1), members(2, {"a"}, {}), change(DiffCreate, 3)};
  auto crud = std::make_shared<TestCrud>();
  StringConsole console;
  auto executor = NewCrudDiffExecutor(crud, nullptr, NewExecutionTypeJudgeImpl(byType, {}),
                                      NewConfirmationJudgeImpl({}), console);
  auto result = executor->Execute(diff, allowAll());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "No member changer defined\n");
  EXPECT_EQ(diff[0]->ExecutionResult, "Success");
  // An empty outcome marks both the change that ended the run and the one after it, which was not
  // reached.
  EXPECT_EQ(diff[1]->ExecutionResult, "");
  EXPECT_EQ(diff[2]->ExecutionResult, "");
  EXPECT_EQ(crud->calls, std::vector<std::string>{"create 1"});
}

// The first interrupt lets the change in progress finish and leaves the rest
// undone (no outcome, a message saying why), whichever point it comes at.
TEST(CrudDiffExecutor, AnInterruptFinishesTheChangeInProgressAndLeavesTheRest) {
  // The rows place the interrupt in the first change, between the two calls of a member change,
  // and in the last change. In the second row the remove still follows the add, because the
  // interrupt is looked at between changes and not inside one.
  const struct {
    const char* raisedDuring;  // the call during which the operator presses Ctrl-C
    std::vector<std::string> calls;
    std::vector<const char*> results;
  } cases[] = {
      {"update 1", {"update 1"}, {"Success", "", "", ""}},
      {"add 2 [a]",
       {"update 1", "create 2", "add 2 [a]", "remove 2 [b]"},
       {"Success", "Success", "Success", ""}},
      {"create 3",
       {"update 1", "create 2", "add 2 [a]", "remove 2 [b]", "create 3"},
       {"Success", "Success", "Success", "Success"}},
  };
  for (const auto& c : cases) {
    ResourceDataDiff diff = {change(DiffUpdate, 1), change(DiffCreate, 2), members(2, {"a"}, {"b"}),
                             change(DiffCreate, 3)};
    ferroxtest::ManualInterruption interruption;
    auto crud = std::make_shared<TestCrud>();
    // Raises the interrupt from within the recorded call, so it arrives while a change is in
    // progress and at the same point on every run.
    crud->onCall = [&](const std::string& call) {
      if (call == c.raisedDuring) interruption.raise();
    };
    StringConsole console;
    auto executor = NewCrudDiffExecutor(crud, crud, NewExecutionTypeJudgeImpl(byType, {}),
                                        NewConfirmationJudgeImpl({}), console);
    ExecutorOptions options = allowAll();
    options.Interrupt = &interruption;
    ASSERT_TRUE(executor->Execute(diff, options)) << c.raisedDuring;
    EXPECT_EQ(crud->calls, c.calls) << c.raisedDuring;
    size_t undone = 0;
    for (size_t i = 0; i < diff.size(); ++i) {
      EXPECT_EQ(diff[i]->ExecutionResult, c.results[i]) << c.raisedDuring << " " << i;
      if (diff[i]->ExecutionResult.empty()) {
        ++undone;
        EXPECT_EQ(diff[i]->Msg, "Not executed: the run was interrupted") << c.raisedDuring;
      }
    }
    // Built from the test's own count: 3 of 4 in the first row and 1 of 4 in the second. In the
    // third nothing is left, the loop ends by itself, and the line must not appear.
    const std::string said = fmt::format("Interrupted: {} of 4 actions are left undone.\n", undone);
    EXPECT_EQ(console.output().find(said) != std::string::npos, undone > 0)
        << c.raisedDuring << console.output();
  }
}

// A change the kind only announces is handed to the kind (which says why it
// does nothing), is never asked about, and ends Skipped as announced, not
// as a success; a dry run skips it as it skips everything.
TEST(CrudDiffExecutor, AnnouncedChangesAreNotAskedAndEndAnnounced) {
  // Without the dry run, the announced delete reaches the kind and is turned from success to
  // skipped afterwards. With it, neither delete reaches the kind, so the checks after the continue
  // would not apply.
  for (bool dryRun : {false, true}) {
    auto crud = std::make_shared<TestCrud>();
    auto announced = change(DiffDelete, 1);
    announced->Announced = true;
    ResourceDataDiff diff = {announced, change(DiffDelete, 2)};
    StringConsole console("y\n");  // the only answer goes to the real delete
    auto executor = NewCrudDiffExecutor(crud, crud, NewExecutionTypeJudgeImpl(byType, {}),
                                        NewConfirmationJudgeImpl({DiffDelete}), console);
    ExecutorOptions options = allowAll();
    options.DryRun = dryRun;
    ASSERT_TRUE(executor->Execute(diff, options));
    EXPECT_EQ(diff[0]->ExecutionResult, "Skipped") << dryRun;
    if (dryRun) {
      EXPECT_TRUE(crud->calls.empty());
      continue;
    }
    EXPECT_EQ(diff[0]->Msg, "Announced, not executed");
    // The announced delete is in the call list too: it is not filtered out beforehand, and only
    // its outcome differs from a real one.
    EXPECT_EQ(crud->calls, (std::vector<std::string>{"delete 1", "delete 2"}));
    EXPECT_EQ(diff[1]->ExecutionResult, "Success");
    const std::string out = console.output();
    // First and last occurrence being the same means the question does not appear a second time.
    EXPECT_EQ(out.find("[y]"), out.rfind("[y]")) << "asked once, for the real delete: " << out;
    // Ties the announcement to its place: on its own line, directly before the counter of the next
    // change.
    EXPECT_NE(out.find("\nAnnounced, not executed\n[  2/  2]"), std::string::npos) << out;
  }
}

TEST(ExecutionTypeJudge, ByTypeFirstThenByChangePaths) {
  // Deletes are mapped to an empty list, which is an answer (no service needed) and differs from
  // having no entry. The last path includes a list index, which matters for the alias case below.
  ExecutionTypeJudgeImpl judge({{DiffDelete, {}}, {DiffCreate, {ExecutionFerroxApi}}},
                               {{"MailBase.Email", {ExecutionFerroxApi}},
                                {"MailBase.DisplayName", {ExecutionIamApi, ExecutionFerroxApi}},
                                {"MailBase.EmailAliases.0", {ExecutionIamApi}}});
  auto update = [](std::vector<std::vector<std::string>> paths) {
    DiffAction a;
    a.Type = DiffUpdate;
    // Sets a changelog that is present but empty. That gives an update without paths an answer,
    // whereas the member update below has no changelog at all and ends in an error.
    a.Changelog = Changelog{};
    for (auto& p : paths) a.Changelog->push_back({ChangeUpdate, p, "x", "y"});
    return a;
  };
  DiffAction del;
  del.Type = DiffDelete;
  EXPECT_EQ(*judge.GetExecutionType(del), std::vector<ActionExecutionType>{});
  // Both paths need ferrox-api, yet it appears once in the result.
  EXPECT_EQ(*judge.GetExecutionType(update({{"MailBase", "Email"}, {"MailBase", "DisplayName"}})),
            (std::vector<ActionExecutionType>{ExecutionFerroxApi, ExecutionIamApi}));
  EXPECT_EQ(*judge.GetExecutionType(update({})), std::vector<ActionExecutionType>{});
  // The map knows index 0 of the aliases and not index 1, so the lookup takes the index literally
  // and the error names the full path.
  EXPECT_EQ(judge.GetExecutionType(update({{"MailBase", "EmailAliases", "1"}})).error().message,
            "Could not find specification for path MailBase.EmailAliases.1\n");
  DiffAction member;
  member.Type = DiffMemberUpdate;
  EXPECT_EQ(judge.GetExecutionType(member).error().message,
            "Could not determine execution type.\n");
}

TEST(UserActionConfirmation, ShowsRecordWithoutPasswordsAndChanges) {
  // The passwords share the start "s3cret", so one search further down finds either of them,
  // whether it leaked from the record or from the list of changes.
  auto record = smb(3, "Board");
  record->AdPassword = "s3cret-ad";
  record->LdapPassword = "s3cret-ldap";
  DiffAction a;
  a.Type = DiffUpdate;
  a.Data = record;
  a.Changelog = Changelog{{ChangeUpdate, {"MailBase", "DisplayName"}, "Old", "Board"},
                          {ChangeUpdate, {"MailboxBase", "AdPassword"}, "", "s3cret-ad"}};
  // The answers are a yes, a no and the end of input; the prompt text before them has to be the
  // same each time.
  for (const char* answer : {"y\n", "n\n", ""}) {
    StringConsole console(answer);
    const bool confirmed = UserActionConfirmation(console).Confirmation(a);
    EXPECT_EQ(confirmed, std::string(answer) == "y\n");
    const std::string out = console.output();
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
    EXPECT_TRUE(out.starts_with("After the execution the data will be: {")) << out;
    EXPECT_NE(out.find("Board"), std::string::npos);
    EXPECT_NE(out.find("\nAfter the execution the following changes will be applied: "
                       "[update MailBase.DisplayName: \"Old\" -> \"Board\", "
                       "update MailboxBase.AdPassword: <hidden> -> <hidden>]\n[y]: "),
              std::string::npos)
        << out;
    // The empty answer starts with the terminating null, which selects the last branch: at the end
    // of input the output stops right after the prompt, with no line about skipping.
    const char* tail = *answer == 'y' ? "[y]: Action will be executed\n"
                       : *answer      ? "[y]: Skipping the action\n"
                                      : "[y]: ";
    EXPECT_TRUE(out.ends_with(tail)) << out;
  }
}

}  // namespace
}  // namespace ferroxctl::syncer
