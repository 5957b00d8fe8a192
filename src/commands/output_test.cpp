#include "commands/output.hpp"

#include <gtest/gtest.h>

#include "entity/records.hpp"

namespace ferroxctl {
namespace {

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
  struct Case {
    const char* format;
    std::string text;
  } cases[] = {{"json", json}, {"JSON", json}, {"yaml", yaml}, {"Yaml", yaml}, {"xml", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(objectToOutputString(g, c.format), c.text) << c.format;

  std::vector<entity::AdKelGroup> none, two{group("a"), group("b")};
  EXPECT_EQ(objectToOutputString(none, "json"), "[]");
  EXPECT_EQ(objectToOutputString(none, "yaml"), "[]\n");
  EXPECT_EQ(objectToOutputString(two, "json").substr(0, 19), R"([{"kelName":"a","me)");
  EXPECT_EQ(objectToOutputString(two, "xml"), "");
}

TEST(Output, ContactWithItsListsAndNoSecrets) {
  entity::ContactWithDistributionLists c;
  c.Email = "alice@partner.example";
  c.DistributionLists.emplace_back().KelName = "morna-dbl-1";
  EXPECT_EQ(objectToOutputString(c, "json"),
            R"({"primaryEmail":"alice@partner.example","DistributionLists":[{"kelName":"morna-dbl-1","identifier":0,"eligibleToSend":0}]})");
  std::string yaml = objectToOutputString(c, "yaml");
  EXPECT_TRUE(yaml.starts_with("adcontact:\n    contact:\n        mailbase:\n")) << yaml;
  EXPECT_NE(yaml.find("\ndistributionlists:\n    -   distributionlist:\n"), std::string::npos) << yaml;

  entity::Mailbox m;
  m.Username = "smb-1-abc";
  m.AdPassword = "secret-one";
  m.LdapPassword = "secret-two";
  for (const char* f : {"json", "yaml"})
    EXPECT_EQ(objectToOutputString(m, f).find("secret"), std::string::npos) << f;
}

}  // namespace
}  // namespace ferroxctl
