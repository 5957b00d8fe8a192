// Computing the desired mailboxes from the mail configuration files, People
// memberships (a private People service) and the directory's accounts.
#include "commands/mailbox/processor.hpp"

#include <gtest/gtest.h>

#include <set>

#include "commands/mailbox/yaml_loader.hpp"
#include "commands/utils/caches.hpp"
#include "fake/people_service.hpp"
#include "manager/directory.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "servis/rud/people/client.hpp"
#include "support/settings.hpp"
#include "testing/command_context.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/people_testing.hpp"
#include "testing/process.hpp"

namespace ferroxctl::mailbox {
namespace {

using entity::QuotaSetting;
using ferroxtest::peopleGroup;
using ferroxtest::peopleUser;
using Strings = std::vector<std::string>;

// Accounts with their names: a search finds each account its filter names;
// counts the searches, and one naming an account of `failing` fails.
class Accounts : public DirectoryConnection {
 public:
  std::map<std::string, std::pair<std::string, std::string>> people;  // cn → given, family
  std::set<std::string> failing;
  int searches = 0;
  Result<std::vector<LdapEntry>> Search(const LdapSearchRequest& r) override {
    ++searches;
    for (const auto& cn : failing)
      if (r.filter.find("(cn=" + cn + ")") != std::string::npos)
        return fail("LDAP Result Code 51 \"Busy\"");
    std::vector<LdapEntry> found;
    for (const auto& [cn, name] : people)
      if (r.filter.find("(cn=" + cn + ")") != std::string::npos)
        found.push_back({"CN=" + cn + ",OU=People",
                         {{"cn", {cn}}, {"givenName", {name.first}}, {"sn", {name.second}}}});
    return found;
  }
  void Close() override {}
};

// The key ABC is upper-case while the mailbox names start with abc-, which shows the lower-casing.
// The higher priority belongs to the second domain, so taking the first one would be noticed.
const char* kGeneral = R"(- orgKey: ABC
  displayNameSuffix: Abc
  mailboxQuota: 1
  domains:
    - {domain: abc.morna.example, aliasDomains: [abc-club.example], prestigeAlias: true, primaryMailPriority: 5}
    - {domain: abc.kel.example, primaryMailPriority: 8}
  memberGroups: [abc]
- orgKey: xyz
  displayNameSuffix: Xyz
  mailboxQuota: 1
  domains: [{domain: xyz.morna.example, primaryMailPriority: 1}]
  memberGroups: [xyz]
)";
// ABC has two entries with quotas 5 and 10, so an account in both groups gets two mailboxes to
// merge.
const char* kServices = R"(- {orgKey: ABC, memberGroups: [abc], mailboxQuota: 5}
- {orgKey: ABC, memberGroups: [abc-vs], mailboxQuota: 10}
- {orgKey: xyz, memberGroups: [xyz]}
)";
// The primary address is also listed as an alias; without that mailboxOf would ignore it. The
// quota 15 exceeds both service quotas.
const char* kSpecial = R"(abc-mmueller:
  prestigeName: Mo.Mueller
  aliases: [chef@abc.morna.example]
  primaryEmail: chef@abc.morna.example
  hiddenInKelAddressBook: true
  quota: 15
)";

class MailboxProcessor : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(people.start(ctx));
    ferroxtest::signInWith("token");
    groups = std::make_unique<GroupManager>(std::move(*getPeopleClient(people.address())),
                                            ferroxtest::slotContexts());
    auto dir = std::make_unique<Accounts>();
    dir->people = {{"jdoe", {"Jane", "Doe"}}, {"mmueller", {"Moritz", "Müller"}}};
    accounts = dir.get();
    kelUsers = std::make_unique<KelUserManager>(nullptr, nullptr, std::move(dir),
                                                ferroxtest::unreadWait());
    ferroxtest::spit(work / "general.yaml", kGeneral);
    ferroxtest::spit(work / "services.yaml", kServices);
    ferroxtest::spit(work / "special.yaml", kSpecial);
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  // abc-vs is a subgroup of abc, so users 2 and 9 are reached through both groups; user 1 is
  // directly in abc and in xyz.
  ferroxsandbox::PeopleService people{
      {{peopleGroup("abc", "", {"users/1"}), peopleGroup("abc-vs", "abc", {"users/2", "users/9"}),
        peopleGroup("xyz", "", {"users/1"})},
       {peopleUser("users/1", "jdoe"), peopleUser("users/2", "mmueller"),
        peopleUser("users/9", "ghost")}},
      [](std::string_view t) { return t == "token"; }};
  std::unique_ptr<GroupManager> groups;
  std::unique_ptr<KelUserManager> kelUsers;
  Accounts* accounts = nullptr;
  ferroxtest::TempDir work;
};

TEST_F(MailboxProcessor, OneMailboxPerOrganisationAndAccountWithMergedGroupsAndExceptions) {
  YamlLoader loader(work / "general.yaml", work / "services.yaml", work / "special.yaml");
  auto loaded = loader.Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  GroupMembershipCache memberships(*groups);
  KelUserAccountCache accountCache(*kelUsers);
  ProcessorImpl processor(*groups, memberships, accountCache);
  auto warnings = processor.Process(**loaded);
  ASSERT_TRUE(warnings) << warnings.error().message;
  auto& state = mailboxState(**loaded);

  Strings names;
  for (const auto& [name, m] : state.mailboxes) names.push_back(name);
  EXPECT_EQ(names, (Strings{"abc-jdoe", "abc-mmueller", "xyz-jdoe"}));

  const auto& jdoe = *state.mailboxes.at("abc-jdoe");
  EXPECT_EQ(jdoe.Email, "jdoe@abc.kel.example");  // priority 8 beats 5
  EXPECT_EQ(jdoe.PrimaryEmailPriority, 8);
  EXPECT_EQ(jdoe.EmailAliases, (Strings{"jdoe@abc.morna.example", "jane.doe@abc.morna.example",
                                        "jdoe@abc-club.example", "jane.doe@abc-club.example"}));
  EXPECT_EQ(jdoe.DisplayName, "Jane Doe (Abc)");
  EXPECT_EQ(jdoe.KelUserBase::Description, "Abc Mailbox fuer Vereinsarbeit");
  EXPECT_EQ(jdoe.OrgKey, "ABC");
  EXPECT_EQ(jdoe.PrimaryKelid, "jdoe");
  EXPECT_EQ(jdoe.Quota, QuotaSetting::QUOTA_5_GB);
  EXPECT_EQ(jdoe.ReasonForMailbox, Strings{"abc"});
  EXPECT_EQ(jdoe.Visibility, entity::VisibilityStatus::VISIBLE);
  EXPECT_EQ(jdoe.AdPassword.size(), 32u);
  EXPECT_NE(jdoe.AdPassword, jdoe.LdapPassword);

  // In abc (through its subgroup) and in abc-vs: one mailbox, both groups, the larger quota;
  // the special configuration's prestige name, alias, primary address and visibility.
  const auto& mo = *state.mailboxes.at("abc-mmueller");
  EXPECT_EQ(mo.ReasonForMailbox, (Strings{"abc", "abc-vs"}));
  EXPECT_EQ(mo.Quota, QuotaSetting::QUOTA_15_GB);
  EXPECT_EQ(mo.Email, "chef@abc.morna.example");
  EXPECT_EQ(mo.PrimaryEmailPriority, 9);
  EXPECT_EQ(
      std::count(mo.EmailAliases.begin(), mo.EmailAliases.end(), "mo.mueller@abc.morna.example"),
      1);
  EXPECT_EQ(std::count(mo.EmailAliases.begin(), mo.EmailAliases.end(), "chef@abc.morna.example"),
            0);
  EXPECT_EQ(mo.Visibility, entity::VisibilityStatus::HIDDEN);
  EXPECT_EQ(mo.DisplayName, "Moritz Müller (Abc)");

  EXPECT_EQ(state.mailboxes.at("xyz-jdoe")->Email, "jdoe@xyz.morna.example");

  ASSERT_FALSE(warnings->empty());
  for (const auto& w : *warnings) {
    EXPECT_EQ(w.TargetSystemResourceId, "ghost");
    EXPECT_EQ(w.Msg,
              "Sipping one mailbox: Error generating mailbox data ERROR: could not find user with "
              "username ghost\n\n");
  }
  EXPECT_EQ(accounts->searches, 1) << "the directory is asked once for all accounts";
}

// A directory that fails the search of all members together is asked again
// one account at a time, as if nothing had been asked before: the members it
// answers get their mailboxes and each failure skips its member with the
// directory's error, as it always did.
TEST_F(MailboxProcessor, AFailedSearchOfAllMembersIsAskedAgainOneByOne) {
  accounts->failing = {"mmueller"};
  YamlLoader loader(work / "general.yaml", work / "services.yaml", work / "special.yaml");
  auto loaded = loader.Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  GroupMembershipCache memberships(*groups);
  KelUserAccountCache accountCache(*kelUsers);
  auto warnings = ProcessorImpl(*groups, memberships, accountCache).Process(**loaded);
  ASSERT_TRUE(warnings) << warnings.error().message;

  Strings names;
  for (const auto& [name, m] : mailboxState(**loaded).mailboxes) names.push_back(name);
  EXPECT_EQ(names, (Strings{"abc-jdoe", "xyz-jdoe"}));
  const std::string busy =
      "Sipping one mailbox: Error generating mailbox data LDAP Result Code 51 \"Busy\"\n";
  const std::string ghost =
      "Sipping one mailbox: Error generating mailbox data ERROR: could not find user with "
      "username ghost\n\n";
  std::vector<std::pair<std::string, std::string>> said;
  for (const auto& w : *warnings) said.emplace_back(w.TargetSystemResourceId, w.Msg);
  // abc (with its subgroup), then abc-vs: a failure is not kept, so asked again.
  EXPECT_EQ(said, (std::vector<std::pair<std::string, std::string>>{
                      {"mmueller", busy}, {"ghost", ghost}, {"mmueller", busy}, {"ghost", ghost}}));
  EXPECT_EQ(accounts->searches, 1 + 4) << "all together, then jdoe, mmueller, ghost, mmueller";
}

// Names from every Latin alphabet become addresses; a name of another script
// skips that one member with a warning that names it, and everybody else gets
// a mailbox. Addresses the organisation's table formed before stay as they were.
TEST_F(MailboxProcessor, EveryLatinNameGivesAnAddressAndAnyOtherSkipsOnlyItsMember) {
  ferroxsandbox::PeopleService names{
      {{peopleGroup("xyz", "", {"users/1", "users/2", "users/3", "users/4", "users/5", "users/6"})},
       {peopleUser("users/1", "mgarcia"), peopleUser("users/2", "zbronte"),
        peopleUser("users/3", "lzolc"), peopleUser("users/4", "oodegaard"),
        peopleUser("users/5", "divanov"), peopleUser("users/6", "asoeder")}},
      [](std::string_view t) { return t == "token"; }};
  auto ctx = ferroxtest::trustSandboxPki();
  ASSERT_TRUE(names.start(ctx));
  GroupManager namesGroups(std::move(*getPeopleClient(names.address())),
                           ferroxtest::slotContexts());
  accounts->people = {{"mgarcia", {"María", "García"}},   {"zbronte", {"Zoë", "Brontë"}},
                      {"lzolc", {"Łukasz", "Żółć"}},      {"oodegaard", {"Ole", "Ødegaard"}},
                      {"divanov", {"Дмитрий", "Иванов"}}, {"asoeder", {"Anna Lena", "Söder"}}};
  ferroxtest::spit(work / "general.yaml", R"(- orgKey: xyz
  displayNameSuffix: Xyz
  domains: [{domain: xyz.morna.example, prestigeAlias: true, primaryMailPriority: 1}]
  memberGroups: [xyz]
)");
  ferroxtest::spit(work / "services.yaml", "- {orgKey: xyz, memberGroups: [xyz]}\n");
  ferroxtest::spit(work / "special.yaml", "");
  YamlLoader loader(work / "general.yaml", work / "services.yaml", work / "special.yaml");
  auto loaded = loader.Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  GroupMembershipCache memberships(namesGroups);
  KelUserAccountCache accountCache(*kelUsers);
  ProcessorImpl processor(namesGroups, memberships, accountCache);
  auto warnings = processor.Process(**loaded);
  ASSERT_TRUE(warnings) << warnings.error().message;

  std::map<std::string, std::string> prestige;
  for (const auto& [name, m] : mailboxState(**loaded).mailboxes) prestige[name] = m->Email;
  EXPECT_EQ(prestige, (std::map<std::string, std::string>{
                          {"xyz-mgarcia", "maria.garcia@xyz.morna.example"},
                          {"xyz-zbronte", "zoe.bronte@xyz.morna.example"},
                          {"xyz-lzolc", "lukasz.zolc@xyz.morna.example"},
                          {"xyz-oodegaard", "ole.odegaard@xyz.morna.example"},
                          {"xyz-asoeder", "annalena.soeder@xyz.morna.example"},
                      }));
  ASSERT_EQ(warnings->size(), 1u);
  EXPECT_EQ(warnings->front().TargetSystemResourceId, "divanov");
  EXPECT_EQ(warnings->front().Msg,
            "Sipping one mailbox: Error generating mailbox data the name \"Дмитрий Иванов\" of "
            "divanov gives the address \"Дмитрий.Иванов@xyz.morna.example\", which is not a mail "
            "address\n\n");
}

TEST_F(MailboxProcessor, ABrokenInputFileStopsTheLoadWithItsMessage) {
  ferroxtest::spit(work / "special.yaml", "abc-jdoe: [not, a, mapping\n");
  YamlLoader loader(work / "general.yaml", work / "services.yaml", work / "special.yaml");
  auto r = loader.Load();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.rfind("Failed to load special mail config: ", 0), 0u)
      << r.error().message;
  YamlLoader missing(work / "none.yaml", work / "services.yaml", work / "special.yaml");
  EXPECT_EQ(missing.Load().error().message.rfind("Failed to load global mail configuration: ", 0),
            0u);
}

}  // namespace
}  // namespace ferroxctl::mailbox
