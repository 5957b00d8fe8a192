/*
 * Checks how records travel between YAML text, C++ objects and their written forms, all driven by
 * the field tables. Most tests decode a short YAML text or fill a record by hand, then compare its
 * validation text, file form, printed line, field tree or identity with a literal. The fixture
 * test at the end takes whole files through decoding, validation, encoding and back. The identity
 * test is the one that changes the process-wide settings, and it has to restore them for the tests
 * after it.
 */
#include "entity/records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/settings.hpp"
#include "support/yaml_json.hpp"
#include "support/yaml_records.hpp"
#include "testing/process.hpp"

namespace ferroxctl::entity {
namespace {

using ::testing::ElementsAre;

// The path starts at the source tree named by the environment variable, so the fixtures are found
// from whatever directory the test runs in.
std::string testdata(const std::string& name) {
  return ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/src/entity/testdata/" + name;
}

// A decoding failure is recorded with its message but does not stop the test: the caller goes on
// with a default record, and its later checks may then fail as a consequence.
template <typename T>
T decodeOne(const std::string& yaml) {
  auto r = decodeYamlRecord<T>(yaml, "test.yaml");
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return r ? *r : T{};
}

// Validates through the virtual call, so a reference to the base checks the rules of the actual
// record. Gives an empty string when everything passes, otherwise the violations, one to a line.
std::string validationOf(const ResourceData& r) {
  auto v = r.validate();
  return v ? "" : v.error().message;
}

// The key as the file writes it and its value, then the validator's text.
std::string line(const std::string& key, const std::string& value, const std::string& path,
                 const std::string& field, const std::string& tag) {
  // For an identifier of 0 this gives: key identifier, value "0": Key:
  // 'DistributionList.Identifier' Error:Field validation for 'Identifier' failed on the 'required'
  // tag.
  return "key " + key + ", value \"" + value + "\": Key: '" + path +
         "' Error:Field validation for '" + field + "' failed on the '" + tag + "' tag";
}

// A list that passes every rule; cases change one thing.
const char* kValidList = R"(
identifier: 7
displayName: Vorstand
primaryEmail: vorstand@morna.example
orgKey: vst
ownerGroup: vorstand
description: Vorstand
type: groupMembers
)";

// Each case expects one line at most, which also pins the rule that reports first: 0 counts as not
// set and fails "required", while -1 fails "min" and 10000 fails "max". A rule on a whole list
// reports the list in brackets under the plain key; a rule on an element reports that element with
// its index. Paths name the embedded base, such as MailBase, though the YAML key stands at the top
// level.
TEST(DistributionListValidation, ReportsTheRuleThatFails) {
  struct Case {
    const char* extra;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"type: useSmbs", ""},
      {"type: contactEmails", ""},
      {"type: UseSmbs", line("type", "UseSmbs", "DistributionList.ListType", "ListType", "oneof")},
      {"identifier: 0",
       line("identifier", "0", "DistributionList.Identifier", "Identifier", "required")},
      {"identifier: 10000",
       line("identifier", "10000", "DistributionList.Identifier", "Identifier", "max")},
      {"identifier: 9999", ""},
      {"identifier: -1",
       line("identifier", "-1", "DistributionList.Identifier", "Identifier", "min")},
      {"emailAliases: [a@morna.example, a@morna.example]",
       line("emailAliases", "[a@morna.example a@morna.example]",
            "DistributionList.MailBase.EmailAliases", "EmailAliases", "unique")},
      {"emailAliases: [a@morna.example, \"b c@morna.example\"]",
       line("emailAliases[1]", "b c@morna.example", "DistributionList.MailBase.EmailAliases[1]",
            "EmailAliases[1]", "email")},
      {"emailAliases: [\"ä@morna.example\"]",
       line("emailAliases[0]", "ä@morna.example", "DistributionList.MailBase.EmailAliases[0]",
            "EmailAliases[0]", "email")},
      {"primaryEmail: vorstand",
       line("primaryEmail", "vorstand", "DistributionList.MailBase.Email", "Email", "email")},
      {"primaryEmail: \"\"",
       line("primaryEmail", "", "DistributionList.MailBase.Email", "Email", "required")},
      {"memberGroups: [a, a]",
       line("memberGroups", "[a a]", "DistributionList.ResourceBase.MemberGroups", "MemberGroups",
            "unique")},
      {"memberEmails: [x@y.example, nope]",
       line("memberEmails[1]", "nope", "DistributionList.MemberEmails[1]", "MemberEmails[1]",
            "email")},
  };
  for (const auto& c : cases) {
    // Later keys of a mapping replace earlier ones, so the case's key wins.
    auto list = decodeOne<DistributionList>(std::string(kValidList) + c.extra + "\n");
    // Compares the complete text, so an additional violation fails the case as well.
    EXPECT_EQ(validationOf(list), c.expected) << c.extra;
  }
}

TEST(DistributionListValidation, MissingIdentifierFailsRequiredAndEveryViolationHasItsLine) {
  // All other fields stay empty, so every required one reports. The lines follow the field table,
  // not the YAML: the embedded bases first, then the list's own fields, with the bad alias in its
  // place between the address and the OrgKey. A missing identifier reads as 0 and is reported with
  // that value.
  auto list = decodeOne<DistributionList>("emailAliases: [x]\n");
  EXPECT_EQ(
      validationOf(list),
      line("displayName", "", "DistributionList.MailBase.DisplayName", "DisplayName", "required") +
          "\n" + line("primaryEmail", "", "DistributionList.MailBase.Email", "Email", "required") +
          "\n" +
          line("emailAliases[0]", "x", "DistributionList.MailBase.EmailAliases[0]",
               "EmailAliases[0]", "email") +
          "\n" + line("orgKey", "", "DistributionList.MailBase.OrgKey", "OrgKey", "required") +
          "\n" +
          line("ownerGroup", "", "DistributionList.ResourceBase.OwnerGroup", "OwnerGroup",
               "required") +
          "\n" +
          line("description", "", "DistributionList.ResourceBase.Description", "Description",
               "required") +
          "\n" + line("type", "", "DistributionList.ListType", "ListType", "required") + "\n" +
          line("identifier", "0", "DistributionList.Identifier", "Identifier", "required"));
}

// The exact key starts with a capital, unlike the other keys of the record; a key that differs
// only in case is accepted as a fallback.
TEST(SharedMailboxDecoding, ReadsTheOwnerUnderEitherSpelling) {
  struct Case {
    const char* yaml;
    const char* owner;
  } cases[] = {
      {"sharedMailboxOwner: a", "a"},
      {"SharedMailboxOwner: b", "b"},
      {"SHAREDMAILBOXOWNER: c", "c"},
      // The exact spelling wins over a case variant, wherever it stands.
      {"sharedMailboxOwner: x\nSharedMailboxOwner: exact", "exact"},
      {"SharedMailboxOwner: exact\nsharedMailboxOwner: x", "exact"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeOne<SharedMailbox>(c.yaml).SharedMailboxOwner, c.owner) << c.yaml;
}

TEST(SharedMailboxValidation, OwnerIsRequiredAndAscii) {
  // Everything but the owner is filled in, so the owner's rules are the only ones that can report.
  SharedMailbox smb = decodeOne<SharedMailbox>(
      "identifier: 1\ndisplayName: K\nprimaryEmail: k@morna.example\norgKey: abc\n"
      "ownerGroup: g\ndescription: d\n");
  EXPECT_EQ(validationOf(smb), line("SharedMailboxOwner", "", "SharedMailbox.SharedMailboxOwner",
                                    "SharedMailboxOwner", "required"));
  // Validation reads the record as it is now, so changing the field is enough and nothing is
  // decoded again.
  smb.SharedMailboxOwner = "Jürgen";
  EXPECT_EQ(validationOf(smb),
            line("SharedMailboxOwner", "Jürgen", "SharedMailbox.SharedMailboxOwner",
                 "SharedMailboxOwner", "ascii"));
  smb.SharedMailboxOwner = "owner";
  EXPECT_EQ(validationOf(smb), "");
}

// Empty strings, empty lists and most unset enumerations are left out, but the keys listed here
// are written even at zero. The directory variant writes the same keys as the plain list, without
// a nested object and without its unset times. DistributionLists appears as an empty list rather
// than being dropped.
TEST(FileForm, WritesAlwaysWrittenKeysOfEmptyRecords) {
  EXPECT_EQ(DistributionList{}.fileFormJson(), R"({"identifier":0,"eligibleToSend":0})");
  EXPECT_EQ(SharedMailbox{}.fileFormJson(), R"({"identifier":0})");
  EXPECT_EQ(Mailbox{}.fileFormJson(), R"({"primaryEmailPriority":0})");
  EXPECT_EQ(Contact{}.fileFormJson(), "{}");
  EXPECT_EQ(AdDistributionList{}.fileFormJson(), R"({"identifier":0,"eligibleToSend":0})");
  EXPECT_EQ(ContactWithDistributionLists{}.fileFormJson(), R"({"DistributionLists":[]})");
}

TEST(FileForm, LeavesPasswordsOutOnRequest) {
  Mailbox m;
  m.Username = "abc-jdoe";
  m.AdPassword = "s1";
  m.LdapPassword = "s2";
  EXPECT_EQ(
      m.fileFormJson(),
      R"({"adPassword":"s1","ldapPassword":"s2","username":"abc-jdoe","primaryEmailPriority":0})");
  // Omitting removes the password keys altogether instead of writing them with an empty value.
  EXPECT_EQ(m.fileFormJson(fields::Secrets::Omit),
            R"({"username":"abc-jdoe","primaryEmailPriority":0})");
  EXPECT_EQ(m.printLine({.names = true, .secrets = fields::Secrets::Omit}).find("s1"),
            std::string::npos);
  // Passwords are printed by default, so a caller that writes to a log has to ask for
  // Secrets::Omit.
  EXPECT_NE(m.printLine().find("AdPassword:s1 LdapPassword:s2"), std::string::npos);
}

TEST(Identity, FollowsTheRulesOfEachKind) {
  Settings s = Settings::builtIn();
  // A group's address is put together from this setting when it is asked for; a domain chosen for
  // the test shows that the setting is really used.
  s.groupMailDomain = "groups.kel.test";
  setSettings(s);

  DistributionList dl;
  dl.KelName = "morna-dbl-7";
  dl.Email = "vorstand@morna.example";
  // Same KelName as the list above but another address: the id must follow the name alone.
  AdDistributionList adl;
  adl.KelName = "morna-dbl-7";
  adl.Email = "other@morna.example";
  KelGroup g;
  g.Identifier = "morna-vorstand";
  AdKelGroup ag;
  ag.Identifier = "morna-kasse";
  // A group without an identifier still answers, with an empty id and an address that is only "@"
  // and the domain.
  KelGroup unnamed;
  Contact c;
  c.Email = "erika@partner.example";
  AdContact ac;
  ac.Email = "max@partner.example";
  ContactWithDistributionLists cw;
  cw.Email = "cw@partner.example";
  Mailbox m;
  m.Username = "abc-jdoe";
  m.Email = "jane@morna.example";
  SharedMailbox smb;
  smb.Identifier = 12;
  smb.Email = "kasse@morna.example";
  SharedMailbox negative;
  negative.Identifier = -5;

  // The records are reached through base pointers, so the calls go through the interface and a
  // directory variant has to answer as the record it embeds, for example "dbl" for both lists.
  struct Case {
    const ResourceData* record;
    const char* type;
    const char* id;
    const char* email;
  } cases[] = {
      {&dl, "dbl", "morna-dbl-7", "vorstand@morna.example"},
      {&adl, "dbl", "morna-dbl-7", "other@morna.example"},
      {&g, "kelgroup", "morna-vorstand", "morna-vorstand@groups.kel.test"},
      {&ag, "kelgroup", "morna-kasse", "morna-kasse@groups.kel.test"},
      {&unnamed, "kelgroup", "", "@groups.kel.test"},
      {&c, "contact", "erika@partner.example", "erika@partner.example"},
      {&ac, "contact", "max@partner.example", "max@partner.example"},
      {&cw, "contact", "cw@partner.example", "cw@partner.example"},
      {&m, "mailbox", "abc-jdoe", "jane@morna.example"},
      {&smb, "smb", "12", "kasse@morna.example"},
      {&negative, "smb", "-5", ""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.record->ResourceType(), k.type) << k.record->recordName();
    EXPECT_EQ(k.record->TargetSystemId(), k.id) << k.record->recordName();
    EXPECT_EQ(k.record->GetEmailAddress(), k.email) << k.record->recordName();
  }
  // The loop uses EXPECT, not ASSERT, so a failing case does not return early and skip this
  // restore.
  setSettings(Settings::builtIn());
}

TEST(Identity, DirectoryVariantMatchesTheDesiredRecordAndSlicesToIt) {
  auto desired =
      decodeOne<DistributionList>("kelName: morna-dbl-7\nidentifier: 7\ndescription: new\n");
  auto current = decodeOne<AdDistributionList>(
      "kelName: morna-dbl-7\nidentifier: 7\ndescription: new\ncn: morna-dbl-7\n");
  EXPECT_EQ(current.TargetSystemId(), desired.TargetSystemId());
  // Slicing copies only the DistributionList part; the AdFields, here Cn, stay behind.
  DistributionList embedded = current;
  EXPECT_EQ(embedded, desired);
  EXPECT_EQ(embedded.fieldTree(), desired.fieldTree());
  // The variant's tree nests the list under its type name beside AdFields, so it differs from the
  // plain tree even where the list's values agree. A comparison with the desired record therefore
  // needs the sliced copy.
  EXPECT_NE(current.fieldTree(), desired.fieldTree());
}

// The OrgKey is lowered for the account name, so "AbC" and "ABC" lead to the same suffix; the
// security group's name does not use the OrgKey at all.
TEST(SharedMailboxNames, DeriveFromIdentifierAndOrgKey) {
  SharedMailbox smb;
  smb.Identifier = 5;
  smb.OrgKey = "AbC";
  EXPECT_EQ(smb.GetSmbMailboxKelid(), "smb-5-abc");
  EXPECT_EQ(smb.GetSecurityGroupIdentifier(), "morna-smb-5");
  smb.Identifier = 12;
  smb.OrgKey = "ABC";
  EXPECT_EQ(smb.GetSmbMailboxKelid(), "smb-12-abc");
}

// Order and duplicates survive, and neither userMembers nor memberEmails is mixed in. Code that
// needs a set has to build it itself.
TEST(Members, AreTheMembersListUnchanged) {
  auto g = decodeOne<KelGroup>("members: [b, a, b]\nuserMembers: [u]\n");
  auto dl = decodeOne<DistributionList>("members: [x, x]\nmemberEmails: [m@x.example]\n");
  auto smb = decodeOne<SharedMailbox>("members: [z]\n");
  const ResourceDataWithMembers* all[] = {&g, &dl, &smb};
  EXPECT_THAT(all[0]->GetMemberIdentifiers(), ElementsAre("b", "a", "b"));
  EXPECT_THAT(all[1]->GetMemberIdentifiers(), ElementsAre("x", "x"));
  EXPECT_THAT(all[2]->GetMemberIdentifiers(), ElementsAre("z"));
  // A contact has no members and does not implement the interface, so the cast from ResourceData
  // gives null; this is how generic code can tell the two sorts of record apart.
  Contact c;
  EXPECT_EQ(dynamic_cast<const ResourceDataWithMembers*>(static_cast<const ResourceData*>(&c)),
            nullptr);
}

TEST(ResourceData, GivesTheGenericOperationsThroughTheInterface) {
  auto ad = decodeOne<AdDistributionList>(
      "kelName: morna-dbl-3\nidentifier: 3\nemailAliases: [a@b.example]\ncn: morna-dbl-3\n");
  const ResourceData& r = ad;
  auto copy = r.clone();
  // The copy keeps the dynamic type although it was made through the base. ASSERT stops the test
  // here on null, since the next line dereferences the result of the same cast.
  ASSERT_NE(dynamic_cast<AdDistributionList*>(copy.get()), nullptr);
  EXPECT_EQ(*dynamic_cast<AdDistributionList*>(copy.get()), ad);

  // The tree has a level for each embedded type, keyed by its type name, and unlike the file form
  // it keeps empty lists as [].
  auto tree = r.fieldTree();
  EXPECT_EQ(tree["DistributionList"]["MailBase"]["EmailAliases"],
            fields::Json::parse(R"(["a@b.example"])"));
  EXPECT_EQ(tree["DistributionList"]["KelFields"]["KelName"], "morna-dbl-3");
  EXPECT_EQ(tree["DistributionList"]["ResourceBase"]["MemberGroups"], fields::Json::array());
  EXPECT_EQ(tree["AdFields"]["Cn"], "morna-dbl-3");
  EXPECT_EQ(r.recordName(), "AdDistributionList");
}

TEST(PrintLine, WritesFieldsWithAndWithoutNames) {
  KelGroup g;
  g.KelName = "morna-kasse";
  g.Members = {"a", "b"};
  g.Identifier = "morna-kasse";
  // Each embedded base prints as a braced group, and lists print in brackets with blanks between
  // elements. An empty string leaves nothing after its colon.
  EXPECT_EQ(g.printLine(),
            "{KelFields:{KelDescription: KelName:morna-kasse} MembershipBase:{Members:[a b]} "
            "Targets:[] Identifier:morna-kasse SubGroupIdentifiers:[] UserMembers:[]}");
  // Without names, the empty KelDescription is visible only as the blank before "morna-kasse", so
  // the position still tells the fields apart.
  EXPECT_EQ(g.printLine({.names = false}), "{{ morna-kasse} {[a b]} [] morna-kasse [] []}");
  DistributionList dl;
  dl.Visibility = VisibilityStatus::HIDDEN;
  dl.SecurityGroup = SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE;
  // Enumerations print their symbolic names here, whereas the file form writes numbers.
  EXPECT_NE(dl.printLine().find("Visibility:HIDDEN"), std::string::npos);
  EXPECT_NE(dl.printLine().find("SecurityGroup:SECURTIY_GROUP_SETTING_FALSE"), std::string::npos);
}

// One fixture per record kind: decoded, validated, and written in both forms.
template <typename T>
void checkFixture(const std::string& name, const std::string& expectedValidation = "") {
  // Names the fixture in each failure below, since all kinds run through the same lines. An ASSERT
  // in this helper returns from the helper only, so the caller goes on with the next kind.
  SCOPED_TRACE(name);
  auto records = readYamlRecordsFile<T>(testdata(name + ".yaml"));
  ASSERT_TRUE(records.has_value()) << records.error().message;
  // Without this an empty file would have no problems to report and nothing to read back.
  ASSERT_FALSE(records->empty());
  fields::Json file = fields::Json::array(), inspection = fields::Json::array();
  std::vector<std::string> problems;
  for (const T& r : *records) {
    // Uses the table functions rather than the virtual methods, because KelUser has a field table
    // but is no ResourceData. Violations of all records are gathered into one text.
    auto lines = fields::validate(r);
    problems.insert(problems.end(), lines.begin(), lines.end());
    file.push_back(fields::encodeFileForm(r));
    inspection.push_back(fields::encodeInspectionForm(r));
  }
  EXPECT_EQ(fields::joinLines(problems), expectedValidation);
  // The comparison is byte for byte: compact JSON on one line with a line feed at the end, so key
  // order matters too.
  EXPECT_EQ(file.dump() + "\n", ferroxtest::slurp(testdata(name + ".json")));
  EXPECT_EQ(jsonToYaml(inspection), ferroxtest::slurp(testdata(name + ".inspect.yaml")));
  // The file form, as JSON and as YAML, reads back to the same records.
  for (const std::string& text : {file.dump(), jsonToYaml(file)}) {
    // One reader serves both texts, as the JSON written here is also valid YAML. Whole vectors are
    // compared, so a lost, added or reordered record fails as well as a changed field.
    auto again = decodeYamlRecords<T>(text, "again");
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_TRUE(*again == *records) << text;
  }
}

// Each name stands for three files in the testdata folder: the YAML input, the expected JSON file
// form and the expected inspection YAML. No call passes an expected validation text, so every
// record in the fixtures must satisfy its rules.
TEST(Fixtures, EachKindDecodesValidatesAndEncodes) {
  checkFixture<DistributionList>("distribution_list");
  checkFixture<SharedMailbox>("shared_mailbox");
  checkFixture<Contact>("contact");
  checkFixture<KelGroup>("kel_group");
  checkFixture<Mailbox>("mailbox");
  checkFixture<KelUser>("kel_user");
  checkFixture<AdDistributionList>("ad_distribution_list");
  checkFixture<AdContact>("ad_contact");
  checkFixture<AdKelGroup>("ad_kel_group");
  checkFixture<ContactWithDistributionLists>("contact_with_distribution_lists");
}

}  // namespace
}  // namespace ferroxctl::entity
