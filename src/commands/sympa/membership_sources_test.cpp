/*
 * Runs the two sources that read from the People service against a sandbox service, and the writer
 * of subscriber files against a temporary folder. The fixture data holds a small group tree and
 * three users; the source tests describe lists by their permissions and compare the subscribers
 * that come back. The lines helper flattens an entry to "address name" strings, so that order,
 * duplicates and blanks show up in the comparison.
 */
#include "commands/sympa/membership_sources.hpp"

#include <gtest/gtest.h>

#include "fake/people_service.hpp"
#include "manager/group_manager.hpp"
#include "manager/resource_manager.hpp"
#include "servis/rud/people/client.hpp"
#include "servis/rud/resources/client.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"
#include "support/staged_files.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"

namespace ferroxctl::sympa {
namespace {

namespace people = ::rud::people;
using Lines = std::vector<std::string>;

people::Group group(const std::string& id, const std::string& parent, Lines members,
                    const std::string& email = "", const std::string& display = "") {
  people::Group g;
  g.set_name("groups/" + id);
  if (!parent.empty()) g.set_parent_name("groups/" + parent);
  for (auto& m : members) g.add_members(m);
  g.set_email(email);
  g.set_display_name(display.empty() ? id : display);
  return g;
}

people::User user(const std::string& name, const std::string& username, const std::string& given,
                  const std::string& family) {
  people::User u;
  u.set_name(name);
  u.set_username(username);
  u.set_email(username + "@morna.example");
  u.set_given_name(given);
  u.set_family_name(family);
  return u;
}

// users/1 belongs both to "it" and to its subgroup "it-web", which is what the duplicate checks
// rely on. "it-ops" has no mail address and users/3 has no names, for the cases where a contact or
// a name is absent.
ferroxsandbox::PeopleDirectory fixture() {
  return {
      {group("it", "", {"users/1"}, "it@morna.example", "IT"),
       group("it-web", "it", {"users/2", "users/1"}, "web@morna.example", "Web"),
       group("it-ops", "it", {"users/3"}), group("board", "", {}, "board@morna.example", "Board")},
      {user("users/1", "ann", "Ann", "Alder"), user("users/2", "bob", "Bob", "Birch"),
       user("users/3", "nameless", "", "")}};
}

// Leaves the other fields empty, which the rules of the definition file would refuse; the sources
// take the records directly, without that check.
MailingListData list(const std::string& local, std::string_view type,
                     std::vector<MailingListPermission> permissions) {
  MailingListData l;
  l.Address = local + "@lists.morna.example";
  l.Type = type;
  l.Permissions = std::move(permissions);
  return l;
}

Lines lines(const SympaListWithSubscribers& e) {
  Lines out;
  for (const auto& s : e.Subscribers) out.push_back(s.Email + " " + s.Name);
  return out;
}

class PeopleSources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order counts: the service starts with the context made here, and the clients need its
    // address, so they come last. The token has to be the one the service accepts.
    auto ctx = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(service.start(ctx));
    ferroxtest::signInWith("good-token");
    groups = std::make_unique<GroupManager>(std::move(*getPeopleClient(service.address())),
                                            ferroxtest::slotContexts());
    users = std::make_unique<UserManager>(std::move(*getPeopleClient(service.address())),
                                          ferroxtest::slotContexts());
    // No client is given; the tags come from this fixed list. "ghost-tag" points to a group that
    // the service does not know.
    resources = std::make_unique<ResourceManager>(
        nullptr, std::vector<TagData>{{"", "", "it-teams", "", {"it-web", "it-ops", "board"}},
                                      {"", "", "ghost-tag", "", {"ghost"}}});
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  // Declared before the managers and so destroyed after them: the service outlives the clients
  // they hold.
  ferroxsandbox::PeopleService service{fixture(),
                                       [](std::string_view t) { return t == "good-token"; }};
  std::unique_ptr<GroupManager> groups;
  std::unique_ptr<UserManager> users;
  std::unique_ptr<ResourceManager> resources;
  StringConsole console;
};

TEST_F(PeopleSources, ContactAddressesOfGroupsGivenDirectlyOrByTag) {
  // Of these entries, the owner and the unknown type "other" add nobody; the tag stands for three
  // groups, of which one has no address. That leaves 1 + 2 + 1 = 4 subscribers, in the order of
  // the permissions.
  const std::vector<MailingListData> lists = {
      list("contacts", kContactEmailOfGroups,
           {{"bob", "user", "member"},
            {"it-teams", "tag", "member"},
            {"it", "group", "member"},
            {"ann", "user", "owner"},
            {"x", "other", "member"}}),
      list("empty-contacts", kContactEmailOfGroups, {}),
      list("not-this-type", kGroupMembers, {{"it", "group", "member"}}),
  };
  auto entries = processGroupEmailBasedLists(console, lists, *groups, *users, *resources);
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ(lines((*entries)[0]), (Lines{"bob@morna.example Bob Birch", "web@morna.example Web",
                                         "board@morna.example Board", "it@morna.example IT"}));
  EXPECT_EQ(console.output(),
            "Group groups/it-ops does not have email address and can not be added to list "
            "contacts@lists.morna.example.\n");
  EXPECT_EQ((*entries)[1].Address, "empty-contacts@lists.morna.example");
  EXPECT_TRUE((*entries)[1].Subscribers.empty());
  // Taken before the calls further down, which would raise the count.
  const auto calls = service.calls();
  EXPECT_EQ(calls.at("BatchGetGroup"), 2) << "one call per group or tag entry";

  auto missing = processGroupEmailBasedLists(
      console, {list("c", kContactEmailOfGroups, {{"ghost-tag", "tag", "member"}})}, *groups,
      *users, *resources);
  ASSERT_FALSE(missing);
  // The service leaves a name it does not know out of a batch's answer.
  EXPECT_EQ(missing.error().message,
            "Group with name groups/ghost was not found in the people api.\n");
  EXPECT_FALSE(processGroupEmailBasedLists(
      console, {list("c", kContactEmailOfGroups, {{"no-such-tag", "tag", "member"}})}, *groups,
      *users, *resources));
}

TEST_F(PeopleSources, GroupMembersWithSubgroupsAndUsersNotDeduplicated) {
  const std::vector<MailingListData> lists = {
      list("team", kGroupMembers,
           {{"ann", "user", "member"},
            {"it", "group", "member"},
            {"it-teams", "tag", "member"},
            {"bob", "user", "moderator"}}),
      list("nobody", kGroupMembers, {}),
  };
  auto entries = processGroupMemberBasedLists(lists, *groups, *users);
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 2u);
  Lines team = lines((*entries)[0]);
  // One for ann directly and three for "it" with its subgroups, where ann counts once although two
  // groups name her. The tag entry and the moderator add nothing.
  ASSERT_EQ(team.size(), 4u);
  EXPECT_EQ(team[0], "ann@morna.example Ann Alder");
  EXPECT_EQ(std::count(team.begin(), team.end(), "ann@morna.example Ann Alder"), 2);
  // Both names are empty but the blank between them stays, so the line ends in two blanks.
  EXPECT_EQ(std::count(team.begin(), team.end(), "nameless@morna.example  "), 1);
  EXPECT_TRUE((*entries)[1].Subscribers.empty());

  auto unknownUser = processGroupMemberBasedLists(
      {list("x", kGroupMembers, {{"ghost", "user", "member"}})}, *groups, *users);
  EXPECT_FALSE(unknownUser);
}

TEST(WriteSubscriberFiles, OneFilePerEntryLastOfAnAddressWins) {
  ferroxtest::TempDir dir;
  StringConsole console;
  const std::string out = dir / "subscribers-list";
  // The folder has to exist before anything is staged, as the writer does not create it.
  ferroxtest::spit(out + "/keep", "");
  StagedFiles files;
  ASSERT_TRUE(
      writeSympaSubscriberMailingListFiles(console, out,
                                           {{"a@lists.morna.example", {{"x@morna.example", "X"}}},
                                            {"b@lists.morna.example", {}},
                                            {"a@lists.morna.example", {{"y@morna.example", ""}}}},
                                           files));
  ASSERT_TRUE(files.commit());
  EXPECT_EQ(ferroxtest::slurp(out + "/a@lists.morna.example-subscribers"), "y@morna.example \n");
  EXPECT_EQ(ferroxtest::slurp(out + "/b@lists.morna.example-subscribers"), "");
  // The path of the first address is printed twice, once per entry, though only the later content
  // remains.
  EXPECT_EQ(console.output(), "---check if written--\n" + out +
                                  "/a@lists.morna.example-subscribers\n" + out +
                                  "/b@lists.morna.example-subscribers\n" + out +
                                  "/a@lists.morna.example-subscribers\n");

  StagedFiles refused;
  // A missing folder is reported at staging, without waiting for the commit.
  auto r = writeSympaSubscriberMailingListFiles(console, dir / "missing", {{"a@l.example", {}}},
                                                refused);
  EXPECT_FALSE(r);
}

}  // namespace
}  // namespace ferroxctl::sympa
