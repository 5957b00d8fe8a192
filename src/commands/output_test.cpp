/*
 * Checks the text that objectToOutputString gives for single records and lists, in JSON and YAML.
 * Small records are compared with literal text, while the YAML listing is compared with the output
 * of jsonToYaml, since the two are produced by different code paths that must agree. Password
 * fields are filled in some records to show that they stay out of the text.
 */
#include "commands/output.hpp"

#include <gtest/gtest.h>

#include "entity/records.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl {
namespace {

// One name fills KelName, Identifier and Cn, so it appears three times in the expected text.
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
  // Mixed case must select the same format, while an unknown or empty name must give empty text,
  // not an error.
  struct Case {
    const char* format;
    std::string text;
  } cases[] = {{"json", json}, {"JSON", json}, {"yaml", yaml},
               {"Yaml", yaml}, {"xml", ""},    {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(objectToOutputString(g, c.format), c.text) << c.format;

  std::vector<entity::AdKelGroup> none, two{group("a"), group("b")};
  EXPECT_EQ(objectToOutputString(none, "json"), "[]");
  EXPECT_EQ(objectToOutputString(none, "yaml"), "[]\n");
  // The first 19 characters reach just into the second key, enough to show one opening bracket
  // followed directly by the first record.
  EXPECT_EQ(objectToOutputString(two, "json").substr(0, 19), R"([{"kelName":"a","me)");
  EXPECT_EQ(objectToOutputString(two, "xml"), "");
}

TEST(Output, ContactWithItsListsAndNoSecrets) {
  entity::ContactWithDistributionLists c;
  c.Email = "alice@partner.example";
  // Only the name is set, so the expected text also shows that the zero identifier and
  // eligibleToSend are still written.
  c.DistributionLists.emplace_back().KelName = "morna-dbl-1";
  EXPECT_EQ(
      objectToOutputString(c, "json"),
      R"({"primaryEmail":"alice@partner.example","DistributionLists":[{"kelName":"morna-dbl-1","identifier":0,"eligibleToSend":0}]})");
  std::string yaml = objectToOutputString(c, "yaml");
  EXPECT_TRUE(yaml.starts_with("adcontact:\n    contact:\n        mailbase:\n")) << yaml;
  EXPECT_NE(yaml.find("\ndistributionlists:\n    -   distributionlist:\n"), std::string::npos)
      << yaml;

  // Both passwords contain the same word, so one search per format covers the two fields.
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
  // Values that plain YAML would change or misread: "yes" could come back as a boolean and "70000"
  // as a number, so they need quotes.
  full.EmailAliases = {"alias@morna.example", "yes", "70000", "Ünïcode", "tab\there", "q\"uote"};
  full.Members = {"user1", "2024-01-02", "trail ", "Hash #tag", "\"dq\" \\ back", "- Ünï"};
  full.KelDescription = "no";  // a YAML 1.1 boolean
  full.Description = "line\nbreak";
  full.GidNumber = "70001";
  full.Cn = "morna-bench-00001";
  full.CreateTime = when;
  full.UpdateTime = when;
  entity::AdDistributionList bare;
  entity::ContactWithDistributionLists contact;
  contact.Email = "alice@partner.example";
  contact.DistributionLists.push_back(full);
  contact.DistributionLists.emplace_back();
  entity::ContactWithDistributionLists lonely;
  entity::Mailbox box;
  box.Username = "smb-1-abc";
  box.AdPassword = "secret-one";
  box.ReasonForMailbox = {"Off", "a: b"};

  const std::vector<const entity::ResourceData*> all{&full, &bare, &contact, &lonely, &box};
  std::string expected;
  // Wrapping a record in a one-element array gives its text as a sequence item; joined in order,
  // these items form the expected listing.
  for (const auto* o : all)
    expected += jsonToYaml(fields::Json::array({o->inspectionForm(fields::Secrets::Omit)}));
  const std::string listing = objectToOutputString(all, "yaml");
  EXPECT_EQ(listing, expected);
  // And it reads back as the forms (every text quoted where it must be).
  fields::Json forms = fields::Json::array();
  for (const auto* o : all) forms.push_back(o->inspectionForm(fields::Secrets::Omit));
  // Equal text alone could hide a quoting mistake shared by both writers, so the listing is also
  // parsed and compared by value.
  auto back = yamlToJson(listing);
  ASSERT_TRUE(back.has_value()) << listing;
  EXPECT_EQ(*back, forms) << listing;
  EXPECT_EQ(objectToOutputString(all, "yaml").find("secret"), std::string::npos);
}

}  // namespace
}  // namespace ferroxctl
