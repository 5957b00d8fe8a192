/*
 * Checks the planner and the field comparison on small in-memory distribution lists. The
 * DifferImpl tests put records into two TestState objects, run a differ built from dblPaths or
 * from a stub, and compare the plan as text lines or field by field. The DiffResourceImpl tests
 * look at how update paths select changes, and the RecordDiffer tests call diffRecordFields
 * directly to pin down the raw changes that the paths choose from.
 */
#include "syncer/differ.hpp"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "entity/records.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay outside the unnamed namespace below.
void PrintTo(const Change& c, std::ostream* os) {
  *os << c.Type << " " << fmt::format("{}", fmt::join(c.Path, ".")) << ": " << c.From.dump()
      << " -> " << c.To.dump();
}

namespace {

using entity::DistributionList;
using ferroxtest::TestState;
using Strings = std::vector<std::string>;

// The anchors keep the first two paths apart: "Email$" does not match the element EmailAliases,
// whereas a bare "Email" would. Members are on no path, so a change of members shows up as a
// member-update and never as an update.
const Strings dblPaths = {"^MailBase.Email$", "^MailBase.EmailAliases$", "MailBase.DisplayName",
                          "KelFields.KelDescription", "MailBase.Visibility"};

std::shared_ptr<DistributionList> dbl(const std::string& name, Strings members = {},
                                      Strings aliases = {}) {
  auto d = std::make_shared<DistributionList>();
  d->KelName = name;
  d->Email = name + "@morna.example";
  d->DisplayName = "List " + name;
  d->Members = std::move(members);
  d->EmailAliases = std::move(aliases);
  return d;
}

using Edit = void (*)(DistributionList&);

// One line per planned change: "type id +[added] -[removed] {changed paths}".
Strings summary(const ResourceDataDiff& diff) {
  Strings out;
  for (const auto& a : diff) {
    std::string line = a->Type + " " + a->TargetSystemResourceId;
    // An optional list that is set but empty still prints, so "-[]" means a removal list was
    // computed and came out empty, while no "-" at all means it was never set.
    if (a->MembersToAdd) line += " +" + fmt::format("[{}]", fmt::join(*a->MembersToAdd, " "));
    if (a->MembersToRemove) line += " -" + fmt::format("[{}]", fmt::join(*a->MembersToRemove, " "));
    if (a->Changelog) {
      for (const auto& c : *a->Changelog)
        line += fmt::format(" {}:{}", c.Type, fmt::join(c.Path, "."));
    }
    out.push_back(line);
  }
  return out;
}

// The last case shows the whole order. The existing ids are z, b, a and the desired ones b, c.
// First b gives its update and then its member-update, c is created, and z and a are deleted in
// the order in which the existing state lists them. In the alias case the trailing 1 is the
// position of y@e in the desired list.
TEST(DifferImpl, PlansByIdentity) {
  const struct {
    const char* name;
    std::vector<std::shared_ptr<DistributionList>> existing, desired;
    Strings ignore;
    Strings planned;
  } cases[] = {
      {"equal records plan nothing", {dbl("a", {"m"})}, {dbl("a", {"m"})}, {}, {}},
      {"a field outside the update paths is no change",
       {dbl("a")},
       {[] {
         // Neither field edited here is on dblPaths, so the comparison finds the differences but
         // selects none.
         auto d = dbl("a");
         d->OwnerGroup = "other";
         d->Description = "new";
         return d;
       }()},
       {},
       {}},
      {"reordered aliases are no change",
       {dbl("a", {}, {"x@e", "y@e"})},
       {dbl("a", {}, {"y@e", "x@e"})},
       {},
       {}},
      {"one more alias",
       {dbl("a", {}, {"x@e"})},
       {dbl("a", {}, {"x@e", "y@e"})},
       {},
       {"update a create:MailBase.EmailAliases.1"}},
      {"members only",
       {dbl("g", {"a", "b"})},
       {dbl("g", {"b", "c"})},
       {},
       {"member-update g +[c] -[a]"}},
      {"members in other letters are the same members",
       {dbl("g", {"asmith", "morna-x-grüne liste"})},
       {dbl("g", {"ASmith", "morna-x-grüne Liste"})},
       {},
       {}},
      {"added as desired, removed as the directory spells them",
       {dbl("g", {"OldOne", "Kept"})},
       {dbl("g", {"kept", "NewOne"})},
       {},
       {"member-update g +[NewOne] -[OldOne]"}},
      {"new record without members", {}, {dbl("n")}, {}, {"create n"}},
      {"new record with members",
       {},
       {dbl("n", {"x", "y"})},
       {},
       {"create n", "member-update n +[x y]"}},
      {"a desired member twice is added twice",
       {dbl("g")},
       {dbl("g", {"x", "x"})},
       {},
       {"member-update g +[x x] -[]"}},
      {"missing from the input is deleted", {dbl("old")}, {}, {}, {"delete old"}},
      {"ignored deletes are never planned", {dbl("old")}, {dbl("new")}, {"delete"}, {"create new"}},
      {"renamed: a new one and the old one deleted",
       {dbl("a")},
       {dbl("b")},
       {},
       {"create b", "delete a"}},
      {"update before member-update, desired order, then deletes",
       {dbl("z"), dbl("b", {"m"}), dbl("a")},
       {[] {
          auto d = dbl("b", {"n"});
          d->DisplayName = "Renamed";
          return d;
        }(),
        dbl("c")},
       {},
       {"update b update:MailBase.DisplayName", "member-update b +[n] -[m]", "create c", "delete z",
        "delete a"}},
  };
  for (const auto& c : cases) {
    TestState current({c.existing.begin(), c.existing.end()}, "dbl");
    TestState desired({c.desired.begin(), c.desired.end()}, "dbl");
    // Each case needs its own differ, because the ignored types are fixed at construction.
    auto differ = NewDefaultDiffer(NewDiffResourceImpl(dblPaths), true, c.ignore);
    auto diff = differ->Diff(current, desired);
    // The plan may only be dereferenced on success, so a failure ends the test here and names its
    // case.
    ASSERT_TRUE(diff) << c.name << ": " << diff.error().message;
    EXPECT_EQ(summary(*diff), c.planned) << c.name;
  }
}

// Looks at the parts of a change that the text lines leave out. The plan is a create and a
// member-update for "new", then a delete for "gone", hence three entries at fixed positions.
TEST(DifferImpl, CarriesRecordsAndAddresses) {
  auto existing = dbl("gone");
  auto desired = dbl("new", {"x"});
  TestState current({existing}, "dbl"), target({desired}, "dbl");
  auto diff = NewDefaultDiffer(NewDiffResourceImpl(dblPaths), true, {})->Diff(current, target);
  ASSERT_TRUE(diff);
  ASSERT_EQ(diff->size(), 3u);
  // This compares pointers: the plan has to carry the very record held by the desired state, not a
  // copy of it.
  EXPECT_EQ((*diff)[0]->Data, desired);
  EXPECT_EQ((*diff)[0]->Email, "new@morna.example");
  EXPECT_FALSE((*diff)[0]->Changelog) << "a create has no changelog";
  EXPECT_EQ((*diff)[1]->Data, nullptr) << "a member-update has no record";
  EXPECT_FALSE((*diff)[1]->MembersToRemove) << "nothing to remove was ever computed";
  // A delete has no desired record, so it carries the existing one and takes its address from
  // there.
  EXPECT_EQ((*diff)[2]->Data, existing);
  EXPECT_EQ((*diff)[2]->Email, "gone@morna.example");
}

// With member handling off, the change from a to b in "g" plans nothing, and "n" gets its create
// without a member-update for x.
TEST(DifferImpl, WithoutMembersNoMemberChanges) {
  TestState current({dbl("g", {"a"})}, "dbl"), target({dbl("g", {"b"}), dbl("n", {"x"})}, "dbl");
  auto diff = NewDefaultDiffer(NewDiffResourceImpl(dblPaths), false, {})->Diff(current, target);
  ASSERT_TRUE(diff);
  EXPECT_EQ(summary(*diff), Strings{"create n"});
}

// Fails for any pair of records, which shows how DifferImpl wraps an error coming from its field
// comparison.
class FailingDiffResource : public DiffResource {
 public:
  Result<Changelog> Diff(const ResourceData&, const ResourceData&) override { return fail("boom"); }
};

TEST(DifferImpl, Failures) {
  auto differ = NewDefaultDiffer(NewDiffResourceImpl(dblPaths), true, {});
  {
    TestState current({}, "dbl"), target({}, "smb");
    // Both listings would fail if they were reached, so getting the type message proves that the
    // types are compared first.
    current.listError = target.listError = Error("must not be listed");
    EXPECT_EQ(differ->Diff(current, target).error().message,
              "Diff can not be called with resource processing states of different type.\n");
  }
  {
    TestState current({}, "dbl"), target({}, "dbl");
    // The target is listed before the current state. Its error has to be cleared again further
    // down, or the second check would never get as far as the current listing.
    target.listError = Error("no ids");
    EXPECT_EQ(differ->Diff(current, target).error().message,
              "Diff on resource dbl failed: Failed to get ids of target resources. Original error "
              "was: no ids\n");
    target.listError.reset();
    current.listError = Error("no ids");
    EXPECT_EQ(differ->Diff(current, target).error().message,
              "Diff on resource dbl failed: Failed to get ids of current resources. Original error "
              "was: no ids\n");
  }
  {
    TestState current({}, "dbl"), target({}, "dbl");
    // The state lists this id but holds no record for it. No underlying error exists in that case,
    // which is why the message ends in <nil>.
    target.phantomIds = {"ghost"};
    EXPECT_EQ(differ->Diff(current, target).error().message,
              "Diff on resource dbl failed: Could not find the resource object. Original error "
              "was: <nil>\n");
  }
  {
    // Both states must hold "a", because the field comparison runs only for an id present on both
    // sides.
    TestState current({dbl("a")}, "dbl"), target({dbl("a")}, "dbl");
    auto failing = NewDefaultDiffer(std::make_shared<FailingDiffResource>(), false, {});
    EXPECT_EQ(failing->Diff(current, target).error().message,
              "Diff on resource dbl failed: Failed to generate diff beteween resource objects. "
              "Original error "
              "was: boom\n");
  }
}

// The two records differ in five places: display name, address, the alias at position 1,
// KelDescription and visibility. Each case lists which of these its paths let through. "Mail" has
// a single element and so takes all four changes under MailBase, in record order, but not the one
// under KelFields. Where two paths hit the display name it appears twice, and an empty path list
// selects nothing.
TEST(DiffResourceImpl, UpdatePathsSelectElementByElement) {
  auto existing = dbl("a", {}, {"x@e"});
  auto desired = dbl("a", {}, {"x@e", "y@e"});
  desired->Email = "new@morna.example";
  desired->DisplayName = "New name";
  desired->KelDescription = "described";
  desired->Visibility = entity::VisibilityStatus::HIDDEN;
  const struct {
    Strings paths;
    Strings selected;
  } cases[] = {
      {{"^MailBase.Email$"}, {"MailBase.Email"}},
      {{"MailBase.Email"},
       {"MailBase.Email", "MailBase.EmailAliases.1"}},  // unanchored: EmailAliases too
      {{"^MailBase.EmailAliases$"}, {"MailBase.EmailAliases.1"}},
      {{"Visibility"}, {}},  // the first element of such a change is the base's name
      {{"Mail"},
       {"MailBase.DisplayName", "MailBase.Email", "MailBase.EmailAliases.1",
        "MailBase.Visibility"}},
      {{"KelFields.KelDescription", "MailBase.DisplayName"},
       {"KelFields.KelDescription", "MailBase.DisplayName"}},
      {{"MailBase.DisplayName", "^MailBase.Display"},
       {"MailBase.DisplayName", "MailBase.DisplayName"}},
      {{"MailBase.EmailAliases.0"}, {}},  // the position is examined when the path names one
      {{}, {}},
  };
  for (const auto& c : cases) {
    auto changelog = DiffResourceImpl(c.paths).Diff(*existing, *desired);
    ASSERT_TRUE(changelog) << changelog.error().message;
    Strings selected;
    for (const auto& change : *changelog)
      selected.push_back(fmt::format("{}", fmt::join(change.Path, ".")));
    EXPECT_EQ(selected, c.selected) << fmt::format("{}", fmt::join(c.paths, " "));
  }
  // The cases above compare paths only; this one also checks the type and both values of a
  // selected change.
  auto changelog = DiffResourceImpl({"^MailBase.Email$"}).Diff(*existing, *desired);
  EXPECT_EQ((*changelog)[0],
            (Change{"update", {"MailBase", "Email"}, "a@morna.example", "new@morna.example"}));
}

TEST(DiffResourceImpl, Failures) {
  auto a = dbl("a");
  // The opening parenthesis is never closed, so the second element does not compile. Construction
  // still succeeds and Diff reports the path, although both arguments are the same record. Only
  // the start of the message is compared, as the rest is RE2's own wording.
  auto bad = DiffResourceImpl({"MailBase.(Email"}).Diff(*a, *a);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with(
      "Failed to generate diff: invalid update path \"MailBase.(Email\""))
      << bad.error().message;
  // The path itself is valid here, so the failure comes from diffRecordFields and gets the prefix
  // added by DiffResourceImpl.
  entity::Contact contact;
  auto mixed = DiffResourceImpl({"MailBase"}).Diff(*a, contact);
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().message,
            "Failed to generate diff: records of different types: DistributionList and Contact\n");
}

// Equal elements pair off first, wherever they stand, and only the leftovers are reported, each at
// its own position. From {a, b} to {a, c} both leftovers stand at position 1 and become one
// update. From {a, b} to {c, a} they stand at 1 and 0, so they stay a delete and a create. Repeats
// count: of {a, a} against {a}, the second a is deleted.
TEST(RecordDiffer, ListsCompareWithoutRegardToOrder) {
  const struct {
    Strings before, after;
    Changelog changes;
  } cases[] = {
      {{"a", "b"}, {"b", "a"}, {}},
      {{},
       {"x", "y"},
       {{"create", {"MailBase", "EmailAliases", "0"}, nullptr, "x"},
        {"create", {"MailBase", "EmailAliases", "1"}, nullptr, "y"}}},
      {{"x"}, {}, {{"delete", {"MailBase", "EmailAliases", "0"}, "x", nullptr}}},
      {{"a", "b"}, {"a", "c"}, {{"update", {"MailBase", "EmailAliases", "1"}, "b", "c"}}},
      {{"a", "a"}, {"a"}, {{"delete", {"MailBase", "EmailAliases", "1"}, "a", nullptr}}},
      {{"a", "b"},
       {"c", "a"},
       {{"create", {"MailBase", "EmailAliases", "0"}, nullptr, "c"},
        {"delete", {"MailBase", "EmailAliases", "1"}, "b", nullptr}}},
  };
  for (const auto& c : cases) {
    // Both records share a name, so the aliases are the only thing that can differ.
    auto changes = diffRecordFields(*dbl("l", {}, c.before), *dbl("l", {}, c.after));
    ASSERT_TRUE(changes);
    EXPECT_EQ(*changes, c.changes)
        << fmt::format("{} -> {}", fmt::join(c.before, " "), fmt::join(c.after, " "));
  }
}

// Every field takes part, whatever its type, under the names of the bases and
// the embedded record that hold it.
TEST(RecordDiffer, EveryFieldByNameWithItsValues) {
  entity::AdDistributionList before, after;
  before.KelName = after.KelName = "l";
  // The fields are set in a different order from the one expected below, where those of the bases
  // come before the record's own Identifier.
  after.Identifier = 12;
  after.Visibility = entity::VisibilityStatus::HIDDEN;
  after.SecurityGroup = entity::SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE;
  after.Cn = "cn";
  after.CreateTime = std::chrono::sys_days{std::chrono::year{2022} / 8 / 1};
  after.Members = {"m"};
  auto changes = diffRecordFields(before, after);
  ASSERT_TRUE(changes);
  // Enum values appear as numbers, a time that was never set as an empty string, and a set one as
  // UTC text. The paths start with the embedded record, DistributionList or AdFields, and the
  // added member has no old value.
  EXPECT_EQ(*changes,
            (Changelog{
                {"update", {"DistributionList", "MailBase", "Visibility"}, 0, 2},
                {"create", {"DistributionList", "MembershipBase", "Members", "0"}, nullptr, "m"},
                {"update", {"DistributionList", "SecurityGroup"}, 0, 2},
                {"update", {"DistributionList", "Identifier"}, 0, 12},
                {"update", {"AdFields", "Cn"}, "", "cn"},
                {"update", {"AdFields", "CreateTime"}, "", "2022-08-01T00:00:00Z"},
            }));
  // A record compared with itself gives no changes, even with all these fields filled in.
  EXPECT_TRUE(diffRecordFields(after, after)->empty());
}

}  // namespace
}  // namespace ferroxctl::syncer
