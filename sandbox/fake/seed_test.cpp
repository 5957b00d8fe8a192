// The checked-in sandbox organisation is what its generator makes, and its
// parts agree with each other: the operator's data folder names only groups
// People has, and the tool reads its mail configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "commands/importer/import_resources.hpp"
#include "commands/utils/mail_config.hpp"
#include "entity/records.hpp"
#include "fake/people_service.hpp"
#include "fake/resources_service.hpp"
#include "support/yaml_records.hpp"
#include "testing/process.hpp"

namespace ferroxsandbox {
namespace {

// The seed is read from the source tree, which the environment variable locates, so the checked-in
// files themselves are tested.
std::string seedDir() { return ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed"; }

TEST(SandboxOrganisation, TheCheckedInSeedIsTheGeneratorsOutput) {
  // The generator writes into a temporary directory, leaving the checked-in files untouched for
  // the comparison.
  ferroxtest::TempDir out;
  auto r = ferroxtest::runProcess({seedDir() + "/generate-org", out.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Whole texts are compared, so a change in order or spacing alone also counts as a difference. A
  // generated file missing from this list is not compared.
  for (const char* file : {"people.yaml", "org.ldif", "data/mail-general-config.yaml",
                           "data/mail-service.yaml", "data/kel-groups.yaml", "data/tags.yaml",
                           "data/contact/all.yaml", "data/contactNameConfig.yaml"}) {
    EXPECT_EQ(ferroxtest::slurp(out / file), ferroxtest::slurp(seedDir() + "/" + file))
        << file << " differs: run sandbox/seed/generate-org sandbox/seed";
  }
}

// Gathers the group identifiers from the two mail configurations and the wanted groups, then looks
// each of them up in People. Afterwards it resolves the mail configuration of each organisation
// through one of its own groups.
TEST(SandboxOrganisation, DataFolderNamesOnlyPeopleGroups) {
  auto people = loadPeopleSeed(seedDir() + "/people.yaml");
  ASSERT_TRUE(people) << people.error().message;
  std::set<std::string> groups;
  // These names carry the "groups/" prefix while the data folder leaves it out, so the lookup
  // below adds it.
  for (const auto& g : people->groups) groups.insert(g.name());

  auto general =
      ferroxctl::ReadGeneralMailConfigFromYaml(seedDir() + "/data/mail-general-config.yaml");
  ASSERT_TRUE(general) << general.error().message;
  auto service = ferroxctl::ReadMailServiceConfigFromYaml(seedDir() + "/data/mail-service.yaml");
  ASSERT_TRUE(service) << service.error().message;
  std::vector<std::string> named;
  for (const auto& g : *general)
    named.insert(named.end(), g.MemberGroups.begin(), g.MemberGroups.end());
  for (const auto& s : *service)
    named.insert(named.end(), s.MemberGroups.begin(), s.MemberGroups.end());
  auto wanted = ferroxctl::readYamlRecordsFile<ferroxctl::entity::KelGroup>(
      seedDir() + "/data/kel-groups.yaml");
  ASSERT_TRUE(wanted) << wanted.error().message;
  for (const auto& k : *wanted) named.push_back(k.Identifier);
  // Without this check, empty data files would let the loop below pass without testing anything.
  ASSERT_FALSE(named.empty());
  for (const auto& id : named) EXPECT_TRUE(groups.contains("groups/" + id)) << id;

  // Every member organisation resolves to its own configuration.
  for (const auto& g : *general) {
    // The first member group stands for the organisation. at(0) throws for a record without member
    // groups, which fails the test instead of reading past the end.
    auto config = ferroxctl::GetResultingMailConfigurationForGroup(
        *general, *service, g.MemberGroups.at(0), true, people->groups);
    ASSERT_TRUE(config) << config.error().message;
    // A group claimed by the wrong organisation would resolve to a different key here.
    EXPECT_EQ(config->OrgKey, g.OrgKey);
  }
}

// The operator's data folder as import-resources registers it: every record
// is a resource the Resources service accepts (owners and group principals
// of two or more parts after the prefix), and every group and person it
// names is one People has.
TEST(SandboxOrganisation, EveryRecordOfTheDataFolderIsAResourceTheRegistryAccepts) {
  auto people = loadPeopleSeed(seedDir() + "/people.yaml");
  ASSERT_TRUE(people) << people.error().message;
  // Holds the names of groups and of people, because a permission's principal may be either.
  std::set<std::string> known;
  for (const auto& g : people->groups) known.insert(g.name());
  // Turns an account into the person's resource name for the loader. An unknown account is an
  // error, so a misspelt one makes the load fail instead of leaving an empty principal. It
  // captures by reference, so people must stay alive while the loader runs.
  auto byAccount = [&](const std::string& account) -> ferroxctl::Result<std::string> {
    for (const auto& u : people->users)
      if (u.username() == account) return u.name();
    return std::unexpected(ferroxctl::Error{"no user " + account});
  };
  for (const auto& u : people->users) known.insert(u.name());

  // Takes the folder that contains data, not the data folder itself.
  auto resources = ferroxctl::importer::loadResourcesWithPermissions(seedDir(), byAccount);
  ASSERT_TRUE(resources) << resources.error().message;
  std::set<rud::resources::ResourceType> types;
  for (const auto& r : *resources) {
    types.insert(r.resource_type());
    rud::resources::CreateResourceRequest request;
    *request.mutable_resource() = r;
    // The loaded resource brings no audit message, and the rules refuse an empty one; this text
    // has 43 characters, within the allowed 10 to 512.
    request.set_audit_message("Automatically created by yaml import script");
    // An empty string means no rule is broken; otherwise the failure shows the first offending
    // field and its rule.
    EXPECT_EQ(resourceRuleViolation(request, "morna"), "") << r.display_name();
    EXPECT_TRUE(known.contains(r.owner_group())) << r.display_name() << ": " << r.owner_group();
    for (const auto& p : r.permissions())
      EXPECT_TRUE(known.contains(p.principal_name()))
          << r.display_name() << ": " << p.principal_name();
  }
  // The set drops repeats, so seven means that each type accepted by the service's rules occurs at
  // least once.
  EXPECT_EQ(types.size(), 7u) << "every kind of resource is in the folder";
}

// Runs the generator with sizes other than the checked-in ones and checks that its parts still
// refer to each other correctly.
TEST(SandboxOrganisation, AnyRequestedSizeIsConsistent) {
  ferroxtest::TempDir out;
  auto r = ferroxtest::runProcess({seedDir() + "/generate-org", "--members", "700", "--groups",
                                   "90", "--lists", "120", "--shared-mailboxes", "40", "--contacts",
                                   "60", out.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  auto people = loadPeopleSeed(out / "people.yaml");
  ASSERT_TRUE(people) << people.error().message;
  // These are lower bounds, not exact counts: more people than the 700 asked for are fine, and the
  // groups may fall up to five short of 90.
  EXPECT_GE(people->users.size(), 700u);
  EXPECT_GE(people->groups.size(), 85u);
  std::set<std::string> users, accounts;
  // insert reports false for a name already present, so this finds duplicate people while filling
  // the set. It has to finish before the loop over the groups, which looks up their members in it.
  for (const auto& u : people->users) EXPECT_TRUE(users.insert(u.name()).second) << u.name();
  for (const auto& g : people->groups)
    for (const auto& m : g.members()) EXPECT_TRUE(users.contains(m)) << g.name() << " " << m;
  std::string ldif = ferroxtest::slurp(out / "org.ldif");
  // Shows only that the directory data has at least one user entry; their number is not checked.
  EXPECT_NE(ldif.find("objectClass: user"), std::string::npos);

  // The sized parts: records as the kinds read them, as many as asked, each
  // with its own address and naming only groups People has.
  std::set<std::string> groups;
  // Records name their groups without the prefix, so "groups/morna-vs-board" is kept as
  // "morna-vs-board".
  for (const auto& g : people->groups)
    groups.insert(g.name().substr(std::string("groups/").size()));
  // Generic, because lists and shared mailboxes are different record types with the same members
  // Email, OwnerGroup and MemberGroups. The address set is new for each call, so an address must
  // be unique within a kind, but a clash between the two kinds is not noticed.
  auto named = [&](const auto& records, const char* what) {
    std::set<std::string> addresses;
    for (const auto& rec : records) {
      EXPECT_NE(rec.Email.find('@'), std::string::npos) << what;
      EXPECT_TRUE(groups.contains(rec.OwnerGroup)) << what << " " << rec.OwnerGroup;
      for (const auto& m : rec.MemberGroups) EXPECT_TRUE(groups.contains(m)) << what << " " << m;
      EXPECT_TRUE(addresses.insert(rec.Email).second) << what << " " << rec.Email;
    }
  };
  auto lists = ferroxctl::readYamlRecordsFile<ferroxctl::entity::DistributionList>(
      out / "data/distribution-lists/generated.yaml");
  ASSERT_TRUE(lists) << lists.error().message;
  // Unlike people and groups, the lists must match the requested number exactly.
  EXPECT_EQ(lists->size(), 120u);
  named(*lists, "list");
  auto shared = ferroxctl::readYamlRecordsFile<ferroxctl::entity::SharedMailbox>(
      out / "data/smb/generated.yaml");
  ASSERT_TRUE(shared) << shared.error().message;
  EXPECT_EQ(shared->size(), 40u);
  named(*shared, "shared mailbox");
  // Contacts are only read and counted; they do not go through the checks in named.
  auto contacts =
      ferroxctl::readYamlRecordsFile<ferroxctl::entity::Contact>(out / "data/contact/all.yaml");
  ASSERT_TRUE(contacts) << contacts.error().message;
  EXPECT_EQ(contacts->size(), 62u);  // the two individual ones and the generated
  // Every organisation with shared mailboxes has their owner's account.
  for (const auto& s : *shared)
    EXPECT_TRUE(s.OrgKey == "abc" ||
                ldif.find("cn: smb-owner-" + s.OrgKey + "\n") != std::string::npos)
        << s.OrgKey;
}

}  // namespace
}  // namespace ferroxsandbox
