#include "commands/utils/mail_config.hpp"

#include <gtest/gtest.h>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

namespace people = ::rud::people;
using Names = std::vector<std::string>;

// Takes bare identifiers and adds the groups/ prefix to both names. Without a parent the parent
// name stays empty, which makes the group the top of its chain.
people::Group group(const std::string& id, const std::string& parent = "") {
  people::Group g;
  g.set_name("groups/" + id);
  if (!parent.empty()) g.set_parent_name("groups/" + parent);
  return g;
}

DomainInformation domain(std::string name, Names aliases = {}, bool prestige = false,
                         std::int64_t priority = 0) {
  return {std::move(name), std::move(aliases), prestige, priority};
}

// The suffix, owner and display name are fixed and not empty, so a service record that wrongly
// replaced them would be noticed.
GlobalMailConfig general(std::string orgKey, Names memberGroups,
                         std::vector<DomainInformation> domains = {}, std::int64_t quota = 1) {
  GlobalMailConfig g;
  g.OrgKey = std::move(orgKey);
  g.MemberGroups = std::move(memberGroups);
  g.Domains = std::move(domains);
  g.MailboxQuota = quota;
  g.DisplayNameSuffix = "Suffix";
  g.SharedMailboxOwner = "owner";
  g.DisplayName = "General";
  return g;
}

// The default quota 0 means not set, so a service built without one leaves the general quota
// alone. The shared quota is always left at 0.
MailServiceConfig service(Names memberGroups, std::vector<DomainInformation> domains = {},
                          std::int64_t quota = 0) {
  MailServiceConfig s;
  s.OrgKey = "svc";
  s.DisplayName = "Service";
  s.MemberGroups = std::move(memberGroups);
  s.Domains = std::move(domains);
  s.MailboxQuota = quota;
  return s;
}

// The chain of leaf is top, mid, leaf. top-x hangs beside mid, and its full name sorts right after
// groups/top; other stands alone and shares no ancestor with the rest.
const std::vector<people::Group> kTree{group("top"), group("mid", "top"), group("leaf", "mid"),
                                       group("top-x", "top"), group("other")};

Names domainNames(const MailConfig& c) {
  Names n;
  for (const auto& d : c.Domains) n.push_back(d.Domain);
  return n;
}

TEST(MailConfigResolution, TheGeneralRecordMatchesWithItsFirstGroupOnTheChain) {
  auto leafFirst = general("leafkey", {"leaf", "top"});
  auto unrelated = general("otherkey", {"other"});
  // The unrelated record comes first in the list but covers only groups/other, so it is passed
  // over. The flag is true because there are no services to find.
  auto r = GetResultingMailConfigurationForGroup({unrelated, leafFirst}, {}, "leaf", true, kTree);
  // ASSERT ends the test on a failure, so the lines below do not reach into a result that holds an
  // error.
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->OrgKey, "leafkey");
  EXPECT_EQ(static_cast<const GlobalMailConfig&>(*r), leafFirst) << "a plain copy without services";

  // The service matched by groups/top-x is sorted after the one matched by groups/top,
  // so it overrides it; the general record's own identity fields stay.
  auto byTop = service({"top"}, {}, 5);
  // Both groups of this record lie on the chain of deep, and the one listed first, top-x, becomes
  // its sort key. Listed the other way round, both services would match groups/top and file order
  // would decide.
  auto byTopX = service({"top-x", "top"}, {}, 10);
  std::vector<people::Group> tree = kTree;
  tree.push_back(group("deep", "top-x"));
  // byTopX is passed first, so file order alone would end with a quota of 5; sorting by group name
  // applies 5 and then 10. Both general records cover deep through top, and topkey wins as the
  // earlier one.
  r = GetResultingMailConfigurationForGroup({general("topkey", {"top"}), leafFirst},
                                            {byTopX, byTop}, "deep", false, tree);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->MailboxQuota, 10);
  EXPECT_EQ(r->OrgKey, "topkey");
  EXPECT_EQ(r->DisplayName, "General");
  EXPECT_EQ(r->MemberGroups, Names{"top"});
}

TEST(MailConfigResolution, ServiceDomainsOverrideOnlyWithValuesTheyHold) {
  auto g = general(
      "abc", {"top"},
      {domain("a.example", {"alias.example"}, true, 3), domain("b.example", {}, false, 2)}, 5);
  g.SharedMailboxQuota = 10;
  // The service is matched through mid, an ancestor of leaf. Its a.example sets only the priority:
  // the empty alias list and the false flag must not clear what the general record holds.
  auto s = service(
      {"mid"}, {domain("a.example", {}, false, 7), domain("new.example", {"n.example"}, true, 1)},
      0);
  auto r = GetResultingMailConfigurationForGroup({g}, {s}, "leaf", false, kTree);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(domainNames(*r), (Names{"b.example", "a.example", "new.example"}))
      << "a repeated domain moves to the end";
  EXPECT_EQ(r->Domains[1], domain("a.example", {"alias.example"}, true, 7))
      << "aliases and prestige kept, priority replaced";
  EXPECT_EQ(r->MailboxQuota, 5) << "a quota of 0 keeps the general one";
  EXPECT_EQ(r->SharedMailboxQuota, 10);

  // Resolution starts again from g, so the priority expected is the general 3 and not the 7 of the
  // service before. Here 0 is the value not set, and the alias list is the one that is.
  auto replacing = service({"leaf"}, {domain("a.example", {"z.example"}, false, 0)}, 15);
  r = GetResultingMailConfigurationForGroup({g}, {replacing}, "leaf", false, kTree);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Domains.back(), domain("a.example", {"z.example"}, true, 3))
      << "a non-empty alias list replaces the old one whole";
  EXPECT_EQ(r->MailboxQuota, 15);
  EXPECT_EQ(g.Domains[0].AliasDomains, Names{"alias.example"}) << "inputs stay unchanged";
}

TEST(MailConfigResolution, ServicesOfTheSameGroupApplyInFileOrder) {
  auto g = general("abc", {"top"});
  for (int round = 0; round < 20; ++round) {
    std::vector<MailServiceConfig> services;
    // Seven records share the sort key groups/mid with mixed quotas, so only a sort that keeps
    // file order is sure to end on the last one, 10.
    for (std::int64_t q : {1, 5, 10, 15, 5, 1, 10}) services.push_back(service({"mid"}, {}, q));
    // Were groups/leaf applied after groups/mid, the result would be 15 instead of 10.
    services.insert(services.begin(), service({"leaf"}, {}, 15));  // groups/leaf sorts first
    auto r = GetResultingMailConfigurationForGroup({g}, services, "leaf", false, kTree);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->MailboxQuota, 10) << "the last record of groups/mid wins";
  }
}

TEST(MailConfigResolution, Failures) {
  // Covers top, so in the table below it matches leaf but not a group that is missing from the
  // tree. The cases with the flag set show that it does not stand in for a missing general record,
  // and the last one that a cycle is reported before any record is looked at.
  auto g = general("abc", {"top"});
  struct Case {
    std::vector<GlobalMailConfig> globals;
    std::vector<MailServiceConfig> services;
    std::string group;
    bool fallback;
    std::vector<people::Group> groups;
    std::string message;
  } cases[] = {
      {{general("x", {"other"})}, {}, "leaf", true, kTree, "Failed to find global mail config\n"},
      {{g}, {}, "unknown", true, kTree, "Failed to find global mail config\n"},
      {{g}, {service({"other"})}, "leaf", false, kTree, "No mail service found for group: leaf\n"},
      {{general("x", {})}, {}, "leaf", true, kTree, "Failed to find global mail config\n"},
      {{g},
       {},
       "b",
       true,
       {group("a", "b"), group("b", "a")},
       "The parent chain of group groups/b runs in a cycle at groups/b\n"},
  };
  for (const auto& c : cases) {
    auto r =
        GetResultingMailConfigurationForGroup(c.globals, c.services, c.group, c.fallback, c.groups);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
}

// The key abc appears twice and has to come out twice, in its places before and after xyz.
TEST(MailConfigResolution, OrgKeysInFileOrderWithDuplicates) {
  EXPECT_EQ(GetAllOrgKeysFromGlobalMailConfig(
                {general("abc", {}), general("xyz", {}), general("abc", {})}),
            (Names{"abc", "xyz", "abc"}));
  EXPECT_TRUE(GetAllOrgKeysFromGlobalMailConfig({}).empty());
}

// ---- the files --------------------------------------------------------------

constexpr const char* kGeneral = R"(- displayName: Club ABC
  ORGKEY: abc
  displayNameSuffix: ABC
  sharedMailboxOwner: smb-owner-abc
  mailboxQuota: 5
  sharedmailboxquota: 10
  unknownKey: ignored
  domains:
    - domain: abc.morna.example
      aliasDomains: [abc-club.example]
      prestigeAlias: true
      primaryMailPriority: 10
  memberGroups: [morna-abc]
- orgKey: xyz
  displayNameSuffix: XYZ
  domains: [{domain: xyz.morna.example., primaryMailPriority: 1}]
  memberGroups: []
)";

TEST(MailConfigFiles, ReadBothFilesThroughTheirFieldTables) {
  ferroxtest::TempDir dir;
  // The text mixes the case of its keys: ORGKEY and sharedmailboxquota must still bind, and
  // unknownKey must not fail the read. The second record's domain ends in a dot, which the fqdn
  // rule allows.
  ferroxtest::spit(dir / "general.yaml", kGeneral);
  auto globals = ReadGeneralMailConfigFromYaml(dir / "general.yaml");
  ASSERT_TRUE(globals) << globals.error().message;
  ASSERT_EQ(globals->size(), 2u);
  const auto& abc = (*globals)[0];
  EXPECT_EQ(abc.OrgKey, "abc");
  EXPECT_EQ(abc.SharedMailboxQuota, 10);
  EXPECT_EQ(abc.SharedMailboxOwner, "smb-owner-abc");
  EXPECT_EQ(abc.Domains, std::vector{domain("abc.morna.example", {"abc-club.example"}, true, 10)});
  EXPECT_TRUE((*globals)[1].MemberGroups.empty()) << "an empty list is present";

  // The tree is a single group without a parent, so its chain is that group alone.
  auto r =
      GetResultingMailConfigurationForGroup(*globals, {}, "morna-abc", true, {group("morna-abc")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->OrgKey, "abc") << "the empty memberGroups of xyz matches nothing";

  // Neither domains nor a display name is given, so this also shows that a service record can do
  // without them.
  ferroxtest::spit(dir / "services.yaml",
                   "- {orgKey: abc, memberGroups: [morna-abc-vs], mailboxQuota: 15}\n");
  auto services = ReadMailServiceConfigFromYaml(dir / "services.yaml");
  ASSERT_TRUE(services) << services.error().message;
  EXPECT_EQ(services->at(0).MailboxQuota, 15);

  // A file without content gives an empty list and no error.
  ferroxtest::spit(dir / "empty.yaml", "");
  auto none = ReadMailServiceConfigFromYaml(dir / "empty.yaml");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(MailConfigFiles, ABadRecordFailsTheWholeFileNamingLineAndField) {
  ferroxtest::TempDir dir;
  const std::string good = "- {orgKey: abc, memberGroups: [a]}\n";
  struct Case {
    std::string text;
    std::string expected;  // part of the message
  } cases[] = {
      {good + "- {orgKey: abc, memberGroups: [a], domains: [{domain: a.example}]}\n",
       "line 2, column 3: [1]: key domains[0].primaryMailPriority, value \"0\": Key: "
       "'MailServiceConfig.Domains[0].PrimaryMailPriority' Error:Field validation for "
       "'PrimaryMailPriority' failed on the 'min' tag"},
      {good + "- {orgKey: abc1, memberGroups: [a]}\n",
       "Error:Field validation for 'OrgKey' failed on the 'alpha' tag"},
      {"- {orgKey: abc, memberGroups: [a], mailboxQuota: 2}\n",
       "Field validation for 'MailboxQuota' failed on the 'oneof' tag"},
      {"- {orgKey: abc, memberGroups: [a], sharedMailboxQuota: 20}\n",
       "Field validation for 'SharedMailboxQuota' failed on the 'oneof' tag"},
      {"- {orgKey: abc}\n", "Field validation for 'MemberGroups' failed on the 'required' tag"},
      {"- {orgKey: abc, memberGroups: }\n",
       "Field validation for 'MemberGroups' failed on the 'required' tag"},
      {"- {memberGroups: []}\n", "Field validation for 'OrgKey' failed on the 'required' tag"},
      {"- {orgKey: abc, memberGroups: [], domains: [{domain: localhost, primaryMailPriority: "
       "1}]}\n",
       "Field validation for 'Domain' failed on the 'fqdn' tag"},
      {"- {orgKey: abc, memberGroups: [], domains: [{domain: a.1b, primaryMailPriority: 1}]}\n",
       "Field validation for 'Domain' failed on the 'fqdn' tag"},
      {"- {orgKey: abc, memberGroups: [], domains: [{domain: a.example, primaryMailPriority: 11, "
       "aliasDomains: [ok.example, bad_domain]}]}\n",
       "Key: 'MailServiceConfig.Domains[0].AliasDomains[1]' Error:Field validation for "
       "'AliasDomains[1]' failed on the 'fqdn' tag"},
      {"- {orgKey: abc, memberGroups: [a], mailboxQuota: many}\n",
       "line 1, column 50: [0].mailboxQuota: expected a whole number"},
      {"orgKey: abc\nmemberGroups: [a]\n", "expected a list of records"},
      {"- [unclosed\n", "invalid YAML"},
  };
  for (const auto& c : cases) {
    ferroxtest::spit(dir / "services.yaml", c.text);
    auto r = ReadMailServiceConfigFromYaml(dir / "services.yaml");
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().message.find("file " + (dir / "services.yaml")), std::string::npos)
        << r.error().message;
    EXPECT_NE(r.error().message.find(c.expected), std::string::npos) << r.error().message;
  }

  ferroxtest::spit(dir / "general.yaml",
                   "- {orgKey: abc, memberGroups: [a], displayNameSuffix: A B}\n");
  auto g = ReadGeneralMailConfigFromYaml(dir / "general.yaml");
  ASSERT_FALSE(g);
  EXPECT_NE(
      g.error().message.find("Key: 'GlobalMailConfig.DisplayNameSuffix' Error:Field validation for "
                             "'DisplayNameSuffix' failed on the 'alpha' tag"),
      std::string::npos)
      << g.error().message;
  ferroxtest::spit(dir / "general.yaml", "- {orgKey: abc}\n");
  g = ReadGeneralMailConfigFromYaml(dir / "general.yaml");
  ASSERT_FALSE(g);
  EXPECT_NE(g.error().message.find("'DisplayNameSuffix' failed on the 'required' tag"),
            std::string::npos);
  EXPECT_NE(g.error().message.find("GlobalMailConfig.MailServiceConfig.MemberGroups"),
            std::string::npos)
      << "the missing-key check names the record's own table";

  auto missing = ReadMailServiceConfigFromYaml(dir / "missing.yaml");
  ASSERT_FALSE(missing);
}

TEST(MailConfigFiles, TheLoadersFormsAddWhatFailedToTheReadersMessage) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "general.yaml", kGeneral);
  ferroxtest::spit(dir / "services.yaml", "- {orgKey: abc, memberGroups: [a]}\n");
  auto general = LoadGeneralMailConfig(dir / "general.yaml");
  auto services = LoadMailServiceConfig(dir / "services.yaml");
  ASSERT_TRUE(general && services);
  EXPECT_EQ(general->size(), 2u);
  EXPECT_EQ(services->size(), 1u);

  // missing.yaml is not created, while broken.yaml is written inside the loop, so the prefix is
  // checked both for a file that cannot be read and for one that does not parse.
  for (const auto* name : {"missing.yaml", "broken.yaml"}) {
    if (std::string(name) == "broken.yaml") ferroxtest::spit(dir / name, "- [unclosed\n");
    general = LoadGeneralMailConfig(dir / name);
    services = LoadMailServiceConfig(dir / name);
    // The condition is false only if both loaders failed, which the calls to error() below rely
    // on.
    ASSERT_FALSE(general || services) << name;
    // The expected text is built from the reader's own message, so this test holds the loader to
    // the prefix and the final line break, whatever the reader says.
    EXPECT_EQ(general.error().message,
              "Failed to load global mail configuration: " +
                  ReadGeneralMailConfigFromYaml(dir / name).error().message + "\n");
    EXPECT_EQ(services.error().message,
              "Failed to load mail service configuration: " +
                  ReadMailServiceConfigFromYaml(dir / name).error().message + "\n");
  }
}

}  // namespace
}  // namespace ferroxctl
