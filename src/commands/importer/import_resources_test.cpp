#include "commands/importer/import_resources.hpp"

#include <gtest/gtest.h>

#include "client-auth/authenticated_context.hpp"
#include "fake/resources_service.hpp"
#include "servis/rud/resources/client.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"

namespace ferroxctl::importer {
namespace {

namespace rr = rud::resources;

// The quota of 1 has no value of its own and ends as GB_1, while 10 maps to GB_10. Each of the two
// member groups must come out as one permission, in this order.
constexpr const char* kGeneral = R"(- displayName: Abc
  orgKey: abc
  displayNameSuffix: Abc
  sharedMailboxOwner: smb-owner-abc
  mailboxQuota: 1
  sharedMailboxQuota: 10
  domains:
    - domain: abc.morna.example
      aliasDomains: [abc-club.example]
      prestigeAlias: true
      primaryMailPriority: 5
  memberGroups: [morna-abc, morna-abc-vs]
)";

// Leaves out displayNameSuffix and sharedMailboxOwner, so that the tests can see absent keys
// arrive as empty strings. The shared quota of 0 is expected as GB_1.
constexpr const char* kService = R"(- displayName: Abc board
  orgKey: abc
  mailboxQuota: 15
  sharedMailboxQuota: 0
  domains:
    - domain: vorstand.abc.morna.example
      primaryMailPriority: 8
  memberGroups: [morna-abc-vs]
)";

// The distribution lists come from two files (b before a on disk) and a
// non-list file; every description rule occurs once.
constexpr const char* kListsB = R"(- identifier: 2
  type: useSmbs
  displayName: Second
  description: exactly8
  primaryEmail: second@morna.example
  orgKey: abc
  ownerGroup: morna-abc
)";
// Holds identifiers 1 and 3 while b.yaml holds 2. The expected order 1, 3, 2 therefore shows that
// records follow the file name and then their place in the file, not the identifier. The second
// record has no memberGroups and must give no permissions.
constexpr const char* kListsA = R"(- identifier: 1
  type: contactEmails
  displayName: Board
  description: abc
  primaryEmail: board@morna.example
  emailAliases: [vorstand@morna.example]
  orgKey: abc
  ownerGroup: morna-abc-vs
  memberGroups: [morna-abc-vs]
  memberEmails: [alice@partner.example]
- identifier: 3
  type: groupMembers
  displayName: Third
  primaryEmail: third@morna.example
  ownerGroup: morna-abc
)";

// Has no description, so the text for the empty case applies: "Shared Mailbox for " plus the
// display name.
constexpr const char* kSmb = R"(- identifier: 4
  displayName: Office
  primaryEmail: office@abc.morna.example
  emailAliases: [buero@abc.morna.example]
  orgKey: abc
  ownerGroup: morna-abc
  memberGroups: [morna-abc-vs]
)";

// Contacts have no displayName key. The name is put together from shortName, fullName and the
// orgKey in capitals: "CS - Club Sport (ABC)".
constexpr const char* kContacts = R"(- shortName: CS
  fullName: Club Sport
  orgKey: abc
  primaryEmail: cs@partner.example
  ownerGroup: morna-abc
  description: The sports club of the partner organisation
)";

// One principal of each type: the group name only gets the "groups/" prefix, while the account
// jdoe has to go through the resolver to become a "users/" name.
constexpr const char* kIam = R"(- displayName: Abc admins
  ownerGroup: morna-abc
  permissions:
    - {identifier: morna-abc-vs, role: admin, type: group}
    - {identifier: jdoe, role: viewer, type: user}
)";

// The quota of 7 is a plain number in this kind and must arrive as 7. In the other mail kinds
// quotaOf would turn it into GB_1.
constexpr const char* kSpecial = R"(- displayName: Chair
  ownerGroup: morna-abc-vs
  account: chair-abc
  prestigeName: chair
  quota: 7
  aliases: [vorsitz@abc.morna.example]
  primaryEmail: chair@abc.morna.example
  hiddenInKelAddressBook: true
)";

// GoogleTest builds a new fixture object for each test, so the lookup log starts empty every time.
// The resolver captures this and must not be used after the fixture is gone.
class Import : public ::testing::Test {
 protected:
  // Also called directly by BrokenInputStopsTheWholeLoad to put the good files back, so it has to
  // work when the files already exist.
  void SetUp() override {
    ferroxtest::spit(dir / "data/mail-general-config.yaml", kGeneral);
    ferroxtest::spit(dir / "data/mail-service.yaml", kService);
    ferroxtest::spit(dir / "data/distribution-lists/b.yaml", kListsB);
    ferroxtest::spit(dir / "data/distribution-lists/a.yaml", kListsA);
    // Malformed on purpose: if the folder scan picked up files that are not YAML by name, every
    // load in these tests would fail.
    ferroxtest::spit(dir / "data/distribution-lists/notes.txt", "not: [yaml\n");
    ferroxtest::spit(dir / "data/smb/s.yaml", kSmb);
    ferroxtest::spit(dir / "data/contact/all.yaml", kContacts);
    ferroxtest::spit(dir / "data/kel-groups-full-spec.yaml", kIam);
    ferroxtest::spit(dir / "data/mail-special-snowflakes-full-spec.yaml", kSpecial);
  }
  Result<Resources> load() { return loadResourcesWithPermissions(dir.path(), users); }

  ferroxtest::TempDir dir;
  std::vector<std::string> asked;
  // Knows only jdoe. The name is logged before the answer, so failed lookups show up in the log
  // too, and the error text carries the account, which the "ghost" case searches for.
  UserResolver users = [this](const std::string& account) -> Result<std::string> {
    asked.push_back(account);
    if (account == "jdoe") return std::string("users/0b7e-jdoe");
    return fail("user {} not found", account);
  };
};

// Flattens the permissions into one string in message order, such as "USER users/0b7e-jdoe
// resourcetypes/6/roles/viewer;". A single comparison then covers their number, order and content,
// and a resource without permissions gives an empty string.
std::string permissionsOf(const rr::Resource& r) {
  std::string out;
  for (const auto& p : r.permissions())
    out += rr::ResourcePermission::PrincipalType_Name(p.principal_type()) + " " +
           p.principal_name() + " " + p.resource_role() + ";";
  return out;
}

// The seven inputs hold nine records, because the distribution lists supply three of them.
TEST_F(Import, TurnsEveryRecordIntoOneResourceInInputOrder) {
  auto loaded = load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  struct Row {
    rr::ResourceType type;
    std::string owner, displayName, description, permissions;
  };
  // Member groups get the role "applies" for the two configuration kinds and "member" for lists
  // and shared mailboxes, whereas IAM permissions keep the role from the file. The number in the
  // role path goes with the kind, for example 3 for distribution lists and 6 for IAM groups.
  const std::vector<Row> expected = {
      {rr::MAIL_GLOBAL, "groups/morna-it-infra", "Abc Global Mail Configuration",
       "Specifies global mail settings for Abc",
       "GROUP groups/morna-abc resourcetypes/1/roles/applies;"
       "GROUP groups/morna-abc-vs resourcetypes/1/roles/applies;"},
      {rr::MAIL_SERVICE, "groups/morna-it-infra", "Abc board",
       "Specifies configuration for Abc board",
       "GROUP groups/morna-abc-vs resourcetypes/2/roles/applies;"},
      {rr::MAIL_DISTRIBUTION_LIST, "groups/morna-abc-vs", "Board", "Mailing List: abc",
       "GROUP groups/morna-abc-vs resourcetypes/3/roles/member;"},
      {rr::MAIL_DISTRIBUTION_LIST, "groups/morna-abc", "Third", "Mailing List for Third", ""},
      {rr::MAIL_DISTRIBUTION_LIST, "groups/morna-abc", "Second", "exactly8", ""},
      {rr::MAIL_SHARED_MAILBOX, "groups/morna-abc", "Office", "Shared Mailbox for Office",
       "GROUP groups/morna-abc-vs resourcetypes/4/roles/member;"},
      {rr::MAIL_CONTACT, "groups/morna-abc", "CS - Club Sport (ABC)",
       "The sports club of the partner organisation", ""},
      {rr::KEL_IAM_GROUP, "groups/morna-abc", "Abc admins", "Config for Abc admins",
       "GROUP groups/morna-abc-vs resourcetypes/6/roles/admin;"
       "USER users/0b7e-jdoe resourcetypes/6/roles/viewer;"},
      {rr::MAIL_SPECIAL_USER_CONFIGURATION, "groups/morna-abc-vs", "Chair", "Resource for Chair",
       ""},
  };
  // Has to be fatal: the loop below indexes the loaded resources up to the expected size and would
  // read past the end of a shorter result.
  ASSERT_EQ(loaded->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& r = (*loaded)[i];
    SCOPED_TRACE(r.display_name());
    EXPECT_EQ(r.resource_type(), expected[i].type);
    EXPECT_EQ(r.owner_group(), expected[i].owner);
    EXPECT_EQ(r.display_name(), expected[i].displayName);
    EXPECT_EQ(r.description(), expected[i].description);
    EXPECT_EQ(permissionsOf(r), expected[i].permissions);
    // The loader leaves the name empty; the service assigns one on creation, such as resources/1
    // in the last test.
    EXPECT_TRUE(r.name().empty());
  }
  // Exactly one lookup: the group principal in the same IAM record must not reach the resolver.
  EXPECT_EQ(asked, std::vector<std::string>{"jdoe"});
}

// Addresses the resources by the positions fixed in the previous test: 0 global, 1 service, 2 to 4
// lists, 5 shared mailbox, 6 contact, 7 IAM group, 8 special user. A record added to one of the
// inputs shifts the indexes after it.
TEST_F(Import, CopiesTheDetailsOfEachKind) {
  auto loaded = load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  const auto& all = *loaded;

  const auto& global = all[0].mail_global();
  EXPECT_EQ(global.org_prefix(), "abc");
  EXPECT_EQ(global.mailbox_quota(), rr::GB_1);
  EXPECT_EQ(global.shared_mailbox_quota(), rr::GB_10);
  EXPECT_EQ(global.shared_mailbox_owner(), "smb-owner-abc");
  EXPECT_EQ(global.display_name_suffix(), "Abc");
  // Stops the test before domains(0) is read, since indexing an empty repeated field is not
  // allowed.
  ASSERT_EQ(global.domains_size(), 1);
  EXPECT_EQ(global.domains(0).domain(), "abc.morna.example");
  EXPECT_TRUE(global.domains(0).prestige_alias());
  EXPECT_EQ(global.domains(0).alias_domains(0), "abc-club.example");
  EXPECT_EQ(global.domains(0).primary_mail_priority(), 5);

  // An unset submessage reads as a default instance, whose empty strings would satisfy the last
  // two checks of this block. Presence is therefore asserted first.
  ASSERT_TRUE(all[1].has_mail_service());
  EXPECT_EQ(all[1].mail_service().mailbox_quota(), rr::GB_15);
  EXPECT_EQ(all[1].mail_service().shared_mailbox_quota(), rr::GB_1);
  EXPECT_EQ(all[1].mail_service().shared_mailbox_owner(), "");
  EXPECT_EQ(all[1].mail_service().display_name_suffix(), "");

  const auto& board = all[2].mail_distribution_list();
  EXPECT_EQ(board.identifier(), 1);
  EXPECT_EQ(board.email(), "board@morna.example");
  EXPECT_EQ(board.email_aliases(0), "vorstand@morna.example");
  EXPECT_EQ(board.org_prefix(), "abc");
  // The words in the YAML and the enum names differ: contactEmails is expected as GROUP_MEMBERS,
  // and useSmbs, in the Second list, as USE_GROUP_CONTACTS.
  EXPECT_EQ(board.dbl_type(), rr::MailDistributionListResource::GROUP_MEMBERS);
  EXPECT_EQ(board.kel_ad_member_emails(0), "alice@partner.example");
  EXPECT_EQ(all[4].mail_distribution_list().dbl_type(),
            rr::MailDistributionListResource::USE_GROUP_CONTACTS);

  const auto& smb = all[5].mail_shared_mailbox();
  EXPECT_EQ(smb.identifier(), 4);
  EXPECT_EQ(smb.email(), "office@abc.morna.example");
  EXPECT_EQ(smb.email_aliases(0), "buero@abc.morna.example");

  const auto& contact = all[6].mail_contact();
  EXPECT_EQ(contact.email(), "cs@partner.example");
  EXPECT_EQ(contact.short_name(), "CS");
  EXPECT_EQ(contact.full_name(), "Club Sport");
  EXPECT_EQ(contact.org_prefix(), "abc");

  EXPECT_TRUE(all[7].has_kel_iam_group());

  const auto& special = all[8].mail_special_user_configuration();
  EXPECT_EQ(special.prestige_name(), "chair");
  EXPECT_EQ(special.account(), "chair-abc");
  EXPECT_EQ(special.quota(), 7);
  EXPECT_EQ(special.primary_email_address(), "chair@abc.morna.example");
  EXPECT_EQ(special.email_aliases(0), "vorsitz@abc.morna.example");
  EXPECT_TRUE(special.hidden_in_kel_address_book());
}

// The value 7 shows that quotas are matched exactly and not rounded to a neighbour: it gives GB_1,
// neither GB_5 nor GB_10.
TEST(ImportRules, QuotaAndDescriptions) {
  const std::vector<std::pair<std::int64_t, rr::MailboxQuota>> quotas = {
      {0, rr::GB_1}, {1, rr::GB_1}, {5, rr::GB_5}, {7, rr::GB_1}, {10, rr::GB_10}, {15, rr::GB_15}};
  for (auto [gb, quota] : quotas) EXPECT_EQ(quotaOf(gb), quota) << gb;
  // The three calls cover an empty text and both sides of the limit: seven bytes still get the
  // short prefix, eight are kept as they are.
  EXPECT_EQ(defaultDescription("", "X", "For ", "Short: "), "For X");
  EXPECT_EQ(defaultDescription("1234567", "X", "For ", "Short: "), "Short: 1234567");
  EXPECT_EQ(defaultDescription("12345678", "X", "For ", "Short: "), "12345678");
}

// Every broken input ends the load with the file, where known the line, and
// the field; nothing later is read.
TEST_F(Import, BrokenInputStopsTheWholeLoad) {
  // The file to overwrite, its new content, and a piece of text the error message must contain.
  struct Case {
    std::string file, text, mentions;
  };
  // In turn: broken YAML syntax, a word where a number belongs, the prefix naming the kind of
  // input, a line number for a scalar in place of a list, and an account the resolver does not
  // know.
  const std::vector<Case> cases = {
      {"data/distribution-lists/a.yaml", "- identifier: [\n", "a.yaml"},
      {"data/distribution-lists/a.yaml", "- identifier: seven\n", "identifier"},
      {"data/mail-service.yaml", "- {displayName: X, mailboxQuota: many}\n",
       "Failed to load mail service configuration: "},
      {"data/smb/s.yaml", "- identifier: 4\n  emailAliases: 3\n", "line 2"},
      {"data/kel-groups-full-spec.yaml",
       "- displayName: G\n  permissions: [{identifier: ghost, type: user}]\n", "ghost"},
  };
  for (const auto& c : cases) {
    // Restores the file broken by the previous case, so that each load meets exactly one bad
    // input.
    SetUp();
    ferroxtest::spit(dir / c.file, c.text);
    asked.clear();
    auto loaded = load();
    ASSERT_FALSE(loaded) << c.file;
    EXPECT_NE(loaded.error().message.find(c.mentions), std::string::npos) << loaded.error().message;
    // Looks for the bare file name, "s.yaml" for "data/smb/s.yaml". This holds for the "ghost"
    // case too, so a resolver error must gain the name of the file on its way out.
    EXPECT_NE(loaded.error().message.find(c.file.substr(c.file.rfind('/') + 1)), std::string::npos)
        << loaded.error().message;
  }
  std::filesystem::remove(dir / "data/contact/all.yaml");
  // Repairs the IAM file left broken by the last case. It also writes all.yaml, so the removal
  // that the check depends on has to come after it.
  SetUp();
  std::filesystem::remove(dir / "data/contact/all.yaml");
  auto missing = load();
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("all.yaml"), std::string::npos) << missing.error().message;
}

// Builds a distribution list that differs between calls only in owner group and display name. The
// group is passed without the "groups/" prefix, which is added here.
rr::Resource listOwnedBy(const std::string& group, const std::string& displayName) {
  rr::Resource r;
  r.set_resource_type(rr::MAIL_DISTRIBUTION_LIST);
  r.set_owner_group("groups/" + group);
  r.set_display_name(displayName);
  r.set_description("Mailing List for " + displayName);
  auto* d = r.mutable_mail_distribution_list();
  d->set_identifier(12);
  d->set_email("board@morna.example");
  d->set_org_prefix("morna");
  return r;
}

// Against the Resources stand-in over gRPC: a refused resource is reported
// and collected, and the ones after it are still created.
TEST(CreateResources, GoesOnAfterAFailureAndCollectsIt) {
  auto pki = ferroxtest::trustSandboxPki();
  ferroxsandbox::ResourcesService service([](std::string_view t) { return t == "good-token"; },
                                          {.tls = false});
  ASSERT_TRUE(service.start(pki));
  ferroxtest::signInWith("good-token");
  auto client = NewResourcesClient(service.address(), true);
  ASSERT_TRUE(client);
  Resources resources = {listOwnedBy("morna-abc-vs", "Board"), listOwnedBy("morna-bad", "Refused"),
                         listOwnedBy("morna-abc-ak1", "Working group")};
  StringConsole console;
  auto done = createResources(**client, AuthenticatedContexts(console), resources, console);
  setSettings(Settings::builtIn());
  ASSERT_FALSE(done);
  const std::string refusal =
      "rpc error: code = InvalidArgument desc = resource.owner_group: must be groups/morna- "
      "followed by two or more dash-separated parts of 1 to 10 letters or digits";
  EXPECT_EQ(console.output(),
            "[1/3] Resource with name resources/1 was created (resourcetype "
            "MAIL_DISTRIBUTION_LIST)\n"
            "[2/3] Resource could not be created because of: " +
                refusal +
                "\n"
                "[3/3] Resource with name resources/2 was created (resourcetype "
                "MAIL_DISTRIBUTION_LIST)\n");
  EXPECT_EQ(done.error().message,
            "Errors occurred: [Failed to create resource for group "
            "groups/morna-bad because of: " +
                refusal + "\n]\n");
  ASSERT_EQ(service.created().size(), 2u);
  EXPECT_EQ(service.created()[1].display_name(), "Working group");
}

}  // namespace
}  // namespace ferroxctl::importer
