/*
 * Pins the YAML writer's exact layout for nested values, then loads a list of awkward texts
 * through yaml-cpp to see that each returns as the same string.
 */
#include "syncer/yaml_text.hpp"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace ferroxctl::syncer {
namespace {

TEST(YamlText, BlockLayoutOfNestedValues) {
  // The keys are deliberately out of alphabetical order, "b" before "a", so sorting them would
  // break the expected text.
  nlohmann::ordered_json doc = nlohmann::ordered_json::array();
  // In nlohmann's braced lists a value becomes an object only if each element is a pair led by a
  // string. That makes {"x", "z"} an array and the value of "map" an object.
  doc.push_back({{"b", nullptr},
                 {"a", nlohmann::ordered_json::array()},
                 {"list", {"x", "z"}},
                 {"map", {{"k", 1}, {"empty", nlohmann::ordered_json::object()}}},
                 {"changes", {{{"from", nullptr}, {"path", {"MailBase", "EmailAliases", "1"}}}}},
                 {"text", ""}});
  EXPECT_EQ(toYamlText(doc),
            "- b: null\n"
            "  a: []\n"
            "  list:\n"
            "  - x\n"
            "  - z\n"
            "  map:\n"
            "    k: 1\n"
            "    empty: {}\n"
            "  changes:\n"
            "  - from: null\n"
            "    path:\n"
            "    - MailBase\n"
            "    - EmailAliases\n"
            "    - \"1\"\n"
            "  text: \"\"\n");
  EXPECT_EQ(toYamlText(nlohmann::json::array()), "[]\n");
  EXPECT_EQ(toYamlText(nlohmann::json(nullptr)), "null\n");
}

// Texts must read back as the same texts, whatever YAML would make of them plain.
TEST(YamlText, TextsReadBackUnchanged) {
  const char* texts[] = {"plain", "Board of Directors (2022)", "a@b.example", "", " lead", "trail ",
                         "123", "1.5", "0x1F", "1e3", "true", "No", "y", "null", "~", "2022-08-01",
                         "a: b", "a #b", "#x", "-x", "- x", "[x]", "{x}", "*x", "&x", "!x", "|", ">",
                         "'q'", "\"dq\"", "multi\nline", "tab\there", "back\\slash", "ctl\x01", "µs",
                         "<script>alert(1)</script>", "%x", "@x", "`x", "=", "<<", "12:30"};
  for (const char* t : texts) {
    const std::string yaml = toYamlText(nlohmann::json{{"k", t}});
    YAML::Node node = YAML::Load(yaml);
    // An unquoted null or ~ would load as a null node and fail here.
    ASSERT_TRUE(node["k"].IsScalar()) << yaml;
    EXPECT_EQ(node["k"].as<std::string>(), t) << yaml;
    // yaml-cpp tags plain scalars "?" and quoted ones "!". The string comparison alone would not
    // notice a missing quote, since a plain 123 also converts to the text "123".
    if (node["k"].Tag() == "?") {  // written plain: a reader must not take it for another type
      bool b;
      double d;
      EXPECT_FALSE(YAML::convert<bool>::decode(node["k"], b)) << yaml;
      EXPECT_FALSE(YAML::convert<double>::decode(node["k"], d)) << yaml;
    }
  }
}

}  // namespace
}  // namespace ferroxctl::syncer
