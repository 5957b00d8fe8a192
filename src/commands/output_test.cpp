/*
 * Pins the text that objectToOutputString gives for single records and for lists in the JSON,
 * YAML, name and table forms. Records are built in memory, field by field or through `group`, and
 * compared with literal texts. The long YAML listing is checked differently: against the text
 * built from each record's inspection form, and by reading it back. Password fields are filled
 * with values containing "secret", so one search of the output shows whether any of them got in.
 */
#include "commands/output.hpp"

#include <gtest/gtest.h>

#include "entity/records.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl {
namespace {

// One name fills three fields, which the JSON shows as kelName, identifier and cn. The single
// member is what makes the MEMBERS column read 1 in the table test.
entity::AdKelGroup group(std::string name) {
  entity::AdKelGroup g;
  g.KelName = name;
  g.Identifier = name;
  g.Members = {"jdoe"};
  g.Cn = name;
  return g;
}

TEST(Output, FormatsOfOneRecordAndOfLists) {
  const auto g = group("morna-it");
  const std::string json =
      R"({"kelName":"morna-it","members":["jdoe"],"identifier":"morna-it","cn":"morna-it"})";
  // The same four values as in the JSON, but nested: the inspection form groups them under
  // kelgroup and adfields, while the file form is flat.
  const std::string yaml =
      "kelgroup:\n"
      "    kelfields:\n"
      "        kelName: morna-it\n"
      "    membershipbase:\n"
      "        members:\n"
      "            - jdoe\n"
      "    identifier: morna-it\n"
      "adfields:\n"
      "    cn: morna-it\n";
  // Mixed-case names must select the same form, and an unknown or empty format must give the empty
  // text rather than an error.
  struct Case {
    const char* format;
    std::string text;
  } cases[] = {{"json", json}, {"JSON", json}, {"yaml", yaml},
               {"Yaml", yaml}, {"xml", ""},    {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(objectToOutputString(g, c.format), c.text) << c.format;

  // An empty list is still a document in JSON and YAML. The YAML text brings its own line break
  // and the JSON text does not.
  std::vector<entity::AdKelGroup> none, two{group("a"), group("b")};
  EXPECT_EQ(objectToOutputString(none, "json"), "[]");
  EXPECT_EQ(objectToOutputString(none, "yaml"), "[]\n");
  // The first 19 characters reach just into the second key, enough to show a compact array whose
  // first item is "a".
  EXPECT_EQ(objectToOutputString(two, "json").substr(0, 19), R"([{"kelName":"a","me)");
  EXPECT_EQ(objectToOutputString(two, "xml"), "");
}

TEST(Output, ContactWithItsListsAndNoSecrets) {
  entity::ContactWithDistributionLists c;
  c.Email = "alice@partner.example";
  // Only the name of the list is set, yet the expected JSON also carries identifier and
  // eligibleToSend as 0: these numbers are written even when zero.
  c.DistributionLists.emplace_back().KelName = "morna-dbl-1";
  EXPECT_EQ(
      objectToOutputString(c, "json"),
      R"({"primaryEmail":"alice@partner.example","DistributionLists":[{"kelName":"morna-dbl-1","identifier":0,"eligibleToSend":0}]})");
  // The YAML is checked in two places only. The line break in front of "distributionlists" ties
  // that key to the left margin, so a nested key of the same name would not match.
  std::string yaml = objectToOutputString(c, "yaml");
  EXPECT_TRUE(yaml.starts_with("adcontact:\n    contact:\n        mailbase:\n")) << yaml;
  EXPECT_NE(yaml.find("\ndistributionlists:\n    -   distributionlist:\n"), std::string::npos)
      << yaml;

  // Both passwords contain "secret" and the user name does not, so finding the word in either form
  // means that a password was written.
  entity::Mailbox m;
  m.Username = "smb-1-abc";
  m.AdPassword = "secret-one";
  m.LdapPassword = "secret-two";
  for (const char* f : {"json", "yaml"})
    EXPECT_EQ(objectToOutputString(m, f).find("secret"), std::string::npos) << f;
}

// Listings are written straight from the records; each item must read exactly
// as the record's inspection form written through its tree.
TEST(Output, YamlListingMatchesEachRecordsInspectionForm) {
  auto when = fields::parseRfc3339("2024-01-31T14:30:22.5Z");
  entity::AdDistributionList full;
  full.KelName = "morna-bench-00001";
  full.DisplayName = "Bench list: one";  // ": " inside
  full.Email = "list@morna.example";
  // Values that plain YAML would misread or could not hold: "yes" is a YAML 1.1 boolean, "70000" a
  // number, and the tab and the quote test escaping.
  full.EmailAliases = {"alias@morna.example", "yes", "70000", "Ünïcode", "tab\there", "q\"uote"};
  // More of the same: a date, a trailing space that plain text would lose, " #" that would start a
  // comment, and a leading "- " that would start a list item.
  full.Members = {"user1", "2024-01-02", "trail ", "Hash #tag", "\"dq\" \\ back", "- Ünï"};
  full.KelDescription = "no";  // a YAML 1.1 boolean
  full.Description = "line\nbreak";
  full.GidNumber = "70001";
  full.Cn = "morna-bench-00001";
  full.CreateTime = when;
  full.UpdateTime = when;
  // Nothing is set here, nor in `lonely` below, so the listing also covers records with empty
  // fields.
  entity::AdDistributionList bare;
  entity::ContactWithDistributionLists contact;
  contact.Email = "alice@partner.example";
  contact.DistributionLists.push_back(full);
  // A full and an empty list side by side inside one contact test the nested sequence as well.
  contact.DistributionLists.emplace_back();
  entity::ContactWithDistributionLists lonely;
  entity::Mailbox box;
  box.Username = "smb-1-abc";
  box.AdPassword = "secret-one";
  box.ReasonForMailbox = {"Off", "a: b"};

  // Pointers to the common base let records of different types share one list. They don't own the
  // records, which must outlive it.
  const std::vector<const entity::ResourceData*> all{&full, &bare, &contact, &lonely, &box};
  // Each record is written as a sequence of one item. Block sequences at the same indent join into
  // one, so these texts put end to end must equal the listing of all five.
  std::string expected;
  for (const auto* o : all)
    expected += jsonToYaml(fields::Json::array({o->inspectionForm(fields::Secrets::Omit)}));
  const std::string listing = objectToOutputString(all, "yaml");
  EXPECT_EQ(listing, expected);
  // And it reads back as the forms (every text quoted where it must be).
  fields::Json forms = fields::Json::array();
  for (const auto* o : all) forms.push_back(o->inspectionForm(fields::Secrets::Omit));
  auto back = yamlToJson(listing);
  // Stops the test here when the listing can't be parsed, because the next check dereferences the
  // result.
  ASSERT_TRUE(back.has_value()) << listing;
  EXPECT_EQ(*back, forms) << listing;
  EXPECT_EQ(objectToOutputString(all, "yaml").find("secret"), std::string::npos);
}

// The forms a script or an operator scans: one name per line (what describe
// takes), or a header and one aligned line per record. Records without
// members or visibility show "-"; nothing from outside reaches the terminal
// unescaped.
TEST(Output, NameAndTableFormsGiveOneLinePerRecord) {
  // `board` and `plain` differ in name length, member count and visibility, so alignment and both
  // visibility words are tested. `plain` has a member list that is empty, which shows as 0 and not
  // as "-".
  entity::AdDistributionList board;
  board.KelName = "morna-dbl-7";
  board.Email = "board@morna.example";
  board.Members = {"jdoe", "asmith", "alice@partner.example"};
  board.Visibility = entity::VisibilityStatus::HIDDEN;
  entity::AdDistributionList plain;
  plain.KelName = "morna-dbl-12345";
  plain.Email = "x@morna.example";
  plain.Visibility = entity::VisibilityStatus::VISIBLE;
  auto it = group("morna-it");
  entity::ContactWithDistributionLists contact;
  // The escape character must come out as the four characters \x1b. Column width follows the
  // escaped text: the name takes 27 characters instead of 24, and three spaces of gap put ADDRESS
  // 30 characters in.
  contact.Email = "evil\x1b[2J@partner.example";
  const std::vector<const entity::ResourceData*> all{&board, &plain, &it, &contact};

  EXPECT_EQ(objectToOutputString(all, "name"),
            "morna-dbl-7\nmorna-dbl-12345\nmorna-it\nevil\\x1b[2J@partner.example\n");
  EXPECT_EQ(objectToOutputString(all, "TABLE"),
            "NAME                          ADDRESS                       MEMBERS   VISIBILITY\n"
            "morna-dbl-7                   board@morna.example           3         HIDDEN\n"
            "morna-dbl-12345               x@morna.example               0         VISIBLE\n"
            "morna-it                      morna-it@groups.kel.example   1         -\n"
            "evil\\x1b[2J@partner.example   evil\\x1b[2J@partner.example   -         -\n");
  EXPECT_EQ(objectToOutputString(board, "name"), "morna-dbl-7\n");
  // With no records "name" prints nothing, while "table" keeps its header, each column then being
  // as wide as its title.
  EXPECT_EQ(objectToOutputString(std::vector<entity::AdKelGroup>{}, "name"), "");
  EXPECT_EQ(objectToOutputString(std::vector<entity::AdKelGroup>{}, "table"),
            "NAME   ADDRESS   MEMBERS   VISIBILITY\n");
}

}  // namespace
}  // namespace ferroxctl
