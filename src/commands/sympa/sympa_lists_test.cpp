/*
 * Exercises the step from a list definition to its Sympa settings with a fake directory of people
 * in place of real lookups. The fake stands behind the PersonLookup passed to the code under test
 * and keeps a record of what it was asked, so a test can check the result as well as the
 * questions. Definitions come from one builder and are changed in place by processing, which is
 * why a second run starts from a newly built one. Path joining, the summary for the script and the
 * check of its values work on plain data and need no fake.
 */
#include "commands/sympa/sympa_lists.hpp"

#include <gtest/gtest.h>

#include <map>

#include "testing/process.hpp"
#include "testing/sympa_people.hpp"

namespace ferroxctl::sympa {
namespace {

MailingListPermission perm(const std::string& id, const std::string& type,
                           const std::string& role) {
  return {id, type, role};
}

// The entries cover distinct outcomes: "empty" is a known group without members, "nomail" a known
// user with an empty address, and "tagkey" a user whose name a tag entry can carry. A name absent
// from both maps, such as "ghost", makes the lookup itself fail. Group members are listed out of
// alphabetical order, so a result that follows mention order can be told from one that follows the
// group.
FakePeople people() {
  FakePeople p;
  p.groups = {{"morna-it", {"bob", "ann", "cid"}}, {"empty", {}}};
  p.users = {{"ann", user("ann", "ann@morna.example", "Ann", "Alder")},
             {"bob", user("bob", "bob@morna.example", "Bob", "Birch")},
             {"cid", user("cid", "cid@morna.example", "Cid", "Cedar")},
             {"tagkey", user("tagkey", "tag@morna.example", "Tag", "Key")},
             {"nomail", user("nomail", "")}};
  return p;
}

// Traced for role "owner": ann comes first by her own entry, morna-it then adds bob and cid while
// its second mention of ann is dropped, and tagkey ends the list. The moderator entry of cid and
// the "Owner" entry of bob do not match the role, so both persons are present through the group
// alone.
TEST(ResolvePermissions, UsersAndGroupMembersOnceEachAtTheirFirstMention) {
  FakePeople p = people();
  auto lookup = p.lookup();
  auto persons = resolvePermissionsToSympaPerson(
      lookup,
      {perm("ann", "user", "owner"), perm("morna-it", "group", "owner"),
       perm("tagkey", "tag", "owner"), perm("cid", "user", "moderator"),
       perm("bob", "user", "Owner")},
      "owner");
  ASSERT_TRUE(persons) << persons.error().message;
  Names emails, gecos;
  for (const auto& s : *persons) {
    emails.push_back(s.Email);
    gecos.push_back(s.Gecos);
    EXPECT_EQ(s.Multiple, 1);
  }
  // A tag entry is taken as a user name; roles match exactly.
  EXPECT_EQ(emails, (Names{"ann@morna.example", "bob@morna.example", "cid@morna.example",
                           "tag@morna.example"}));
  EXPECT_EQ(gecos[0], "Ann Alder");
  // ann is named twice but must be asked for once, and "+sub" shows that the group was queried
  // with its subgroups included.
  EXPECT_EQ(p.asked,
            (Names{"group morna-it +sub", "user ann", "user bob", "user cid", "user tagkey"}));
}

// Two different failures: a user who is found but has no address gets a message made by the
// resolver, while an error from the lookup has to come back word for word.
TEST(ResolvePermissions, UserWithoutMailAndLookupErrorsFail) {
  FakePeople p = people();
  auto lookup = p.lookup();
  auto noMail = resolvePermissionsToSympaPerson(lookup, {perm("nomail", "user", "owner")}, "owner");
  ASSERT_FALSE(noMail);
  EXPECT_EQ(noMail.error().message,
            "Query for user nomail did not return an email address, users without email "
            "addresses can not be given privs on Sympa.");
  auto unknown =
      resolvePermissionsToSympaPerson(lookup, {perm("ghost", "group", "owner")}, "owner");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "no group ghost");
}

// One owner and one moderator are set so that a definition passes the owner check by default;
// tests of that check replace the permissions. The default file generation is empty, neither
// "manual" nor "scripted".
MailingListData definition(const std::string& type, const std::string& sendSetup = "public",
                           const std::string& fileGeneration = "") {
  MailingListData l;
  l.Address = "team@lists.morna.example";
  l.Type = type;
  l.SendSetup = sendSetup;
  l.FileGeneration = fileGeneration;
  l.Permissions = {perm("ann", "user", "owner"), perm("bob", "user", "moderator")};
  return l;
}

// Every derived setting, in the order of the family file.
Names settingsOf(const MailingListData& l) {
  return {l.SympaListname,
          l.SympaStatus,
          l.SympaRobot,
          l.SympaListLang,
          l.SympaSendSetup,
          l.SympaViewList,
          l.SympaViewListInfo,
          l.SympaWhoCanAddSubscribers,
          l.SympaWhoCanDeleteSubscribers,
          l.SympaWhoCanSubscribe,
          l.SympaWhoCanUnsubscribe,
          l.SympaWhoCanInviteSubscribers,
          l.SympaWhoCanReviewSubscribers,
          l.SympaArchiveEnabled,
          l.SympaArchiveWebAccess,
          l.SympaArchiveMailCommandsAccess,
          l.SympaImportMemberFilePath};
}

// The table pins each list type to its complete set of settings, in the order settingsOf returns
// them. The sending rule changes only the fifth value: "public" gives "public_nobcc", "moderated"
// gives "editorkeyonly" and "moderatedForNonSubscribers" gives "privateoreditorkey". The last
// value is a path for the three importing types and empty for the others.
TEST(ProcessMailingListData, SettingsFollowTypeAndSendingRule) {
  // The remote directory ends in a slash on purpose: the expected import path has a single one
  // there, so the parts must be joined and cleaned, not just concatenated.
  const SympaDirs dirs{"out", "/srv/data/"};
  const std::string importPath = "/srv/data/subscribers-list/team@lists.morna.example-subscribers";
  struct Case {
    std::string type, sendSetup;
    Names expected;
  };
  const std::vector<Case> cases = {
      {"internalSympaManaged",
       "public",
       {"team", "open", "lists.morna.example", "de", "public_nobcc", "intranet", "conceal", "owner",
        "owner", "closed", "closed", "closed", "owner", "on", "private", "owner", ""}},
      {"importFromFile",
       "moderated",
       {"team", "open", "lists.morna.example", "de", "editorkeyonly", "intranet", "conceal",
        "closed", "closed", "closed", "closed", "closed", "owner", "on", "private", "owner",
        importPath}},
      {"contactEmailOfGroups",
       "moderatedForNonSubscribers",
       {"team", "open", "lists.morna.example", "de", "privateoreditorkey", "intranet", "conceal",
        "closed", "closed", "closed", "closed", "closed", "owner", "on", "private", "owner",
        importPath}},
      {"groupMembers",
       "public",
       {"team", "open", "lists.morna.example", "de", "public_nobcc", "intranet", "conceal",
        "closed", "closed", "closed", "closed", "closed", "owner", "on", "private", "owner",
        importPath}},
      {"newsletterPublic",
       "public",
       {"team", "open", "lists.morna.example", "de", "public_nobcc", "noconceal", "open", "", "",
        "open", "open", "private", "owner", "on", "private", "owner", ""}},
      {"newsletterSwitch",
       "moderated",
       {"team", "open", "lists.morna.example", "de", "editorkeyonly", "noconceal", "open", "", "",
        "auth", "auth", "private", "owner", "on", "private", "owner", ""}},
  };
  for (const auto& c : cases) {
    FakePeople p = people();
    auto lookup = p.lookup();
    // "manual" keeps the importing types from demanding a local membership file, which does not
    // exist under "out" here.
    MailingListData l = definition(c.type, c.sendSetup, "manual");
    ASSERT_TRUE(processMailingListData(lookup, dirs, l)) << c.type;
    EXPECT_EQ(settingsOf(l), c.expected) << c.type;
    EXPECT_TRUE(l.Permissions.empty()) << c.type;
    // The size is asserted before the element is read, because indexing an empty vector is
    // undefined behaviour.
    ASSERT_EQ(l.SympaMailingListOwners.size(), 1u);
    EXPECT_EQ(l.SympaMailingListOwners[0].Email, "ann@morna.example");
    ASSERT_EQ(l.SympaMailingListModerators.size(), 1u);
    EXPECT_EQ(l.SympaMailingListModerators[0].Email, "bob@morna.example");
  }
}

TEST(ProcessMailingListData, ListWithoutOwnerFails) {
  FakePeople p = people();
  auto lookup = p.lookup();
  MailingListData l = definition("internalSympaManaged");
  // The group lookup succeeds but yields nobody, so the owner role has an entry and still no
  // person. The moderator ann must not count as a substitute.
  l.Permissions = {perm("empty", "group", "owner"), perm("ann", "user", "moderator")};
  auto r = processMailingListData(lookup, SympaDirs{"out", "/srv"}, l);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Each Sympa Mailing List needs to have at least one owner but "
            "team@lists.morna.example does not have one\n");
}

TEST(ProcessMailingListData, ScriptedImportNeedsItsLocalFileManualDoesNot) {
  ferroxtest::TempDir dir;
  // The "/./" must be gone from the path in the error message, which is compared with the already
  // clean `local` below.
  const SympaDirs dirs{dir.path() + "/./", "/srv/data"};
  const std::string local = dir.path() + "/subscribers-list/team@lists.morna.example-subscribers";
  FakePeople p = people();
  auto lookup = p.lookup();

  MailingListData scripted = definition("importFromFile", "public", "scripted");
  auto missing = processMailingListData(lookup, dirs, scripted);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "You have specified an import for the mailing list: team@lists.morna.example but the "
            "file at path " +
                local + " does not exist.\n");

  // Runs while the file is still missing, so success here shows that a manual import does not
  // depend on it. Creating the file earlier would make this check meaningless.
  MailingListData manual = definition("importFromFile", "public", "manual");
  ASSERT_TRUE(processMailingListData(lookup, dirs, manual));
  EXPECT_EQ(manual.SympaImportMemberFilePath,
            "/srv/data/subscribers-list/team@lists.morna.example-subscribers");

  // An empty file is enough: existence is what counts, not whether it holds subscribers.
  ferroxtest::spit(local, "");
  // Rebuilt instead of reused, since processing alters the list it is given and the permissions
  // are needed again.
  scripted = definition("importFromFile", "public", "scripted");
  EXPECT_TRUE(processMailingListData(lookup, dirs, scripted));
}

TEST(JoinPath, JoinsWithSlashAndCleansLexically) {
  // Cleaning applies to the joined text, so a ".." can cancel an element of an earlier part:
  // "./out" and "../up" become "up". At the root a ".." vanishes, in a relative path without
  // anything to cancel it stays, and an empty first part does not turn the result into an absolute
  // path.
  const std::vector<std::pair<Names, std::string>> cases = {
      {{"a", "b"}, "a/b"},
      {{"/srv//data/", "subscribers-list", "x"}, "/srv/data/subscribers-list/x"},
      {{"./out", "../up", "x"}, "up/x"},
      {{"/..", "x"}, "/x"},
      {{"..", "x"}, "../x"},
      {{"", "a"}, "a"},
      {{".", "."}, "."},
      {{"templates/sympa", "apply-sympa-mailinglists.sh"},
       "templates/sympa/apply-sympa-mailinglists.sh"},
  };
  for (const auto& [parts, expected] : cases) EXPECT_EQ(joinPath(parts), expected) << expected;
}

TEST(GenerateSympaCommandInfo, DomainsOnceInFirstOrderAndImportListsInFileOrder) {
  std::vector<MailingListData> lists(4);
  // one.example appears in the first and third list but must be reported once, at its first
  // position. The newsletter contributes its domain and nothing else. Only address, type and
  // import path are filled in, so the domains have to come from the addresses, not from
  // SympaRobot.
  const char* cases[][3] = {{"a@one.example", "importFromFile", "/d/a"},
                            {"b@two.example", "newsletterPublic", ""},
                            {"c@one.example", "groupMembers", "/d/c"},
                            {"d@three.example", "contactEmailOfGroups", "/d/d"}};
  for (int i = 0; i < 4; ++i) {
    lists[i].Address = cases[i][0];
    lists[i].Type = cases[i][1];
    lists[i].SympaImportMemberFilePath = cases[i][2];
  }
  SympaCommandInfo info = generateSympaCommandInfo(lists);
  EXPECT_EQ(info.Domains, (Names{"one.example", "two.example", "three.example"}));
  EXPECT_EQ(info.ListsToUpdateCache, (Names{"a@one.example", "c@one.example", "d@three.example"}));
  EXPECT_EQ(info.SubscriberFilesToCheck, (Names{"/d/a", "/d/c", "/d/d"}));
}

TEST(CheckScriptValues, ShellMetacharactersNeverReachTheScript) {
  // The members are filled by position, so a field inserted into SympaCommandInfo shifts these
  // values. The digests at the end are left empty.
  SympaCommandInfo good{"/srv/families",
                        "/srv/data",
                        "sympa-output",
                        "templates/sympa",
                        {"lists.example"},
                        {"a+b@lists.example"},
                        {"/srv/data/subscribers-list/a+b@lists.example-subscribers"}};
  EXPECT_TRUE(checkScriptValues(good));
  // Each fragment holds at least one character outside the permitted set, from command
  // substitution and quotes to a plain blank, a newline and a non-ASCII letter.
  for (const std::string bad : {"$(reboot)", "a`id`", "a b", "a;b", "a'b", "a\"b", "a\nb", "a|b",
                                "a&b", "a>b", "a*b", "a$b", "ä"}) {
    SympaCommandInfo info = good;
    // Only this field is bad, so the message must name the list address; afterwards the good
    // values are restored to test a directory on its own.
    info.ListsToUpdateCache = {bad + "@lists.example"};
    auto r = checkScriptValues(info);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().message.find("the list address"), std::string::npos) << r.error().message;
    info = good;
    info.FamiliesConfigDir = "/srv/" + bad;
    EXPECT_FALSE(checkScriptValues(info)) << bad;
  }
}

}  // namespace
}  // namespace ferroxctl::sympa
