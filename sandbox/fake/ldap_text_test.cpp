#include "fake/ldap_text.hpp"

#include <gtest/gtest.h>

namespace ferroxsandbox {
namespace {

using namespace std::string_literals;

// What the simulated institution writes into its directory and filters for a
// name: the forms of RFC 4514 and RFC 4515, pinned here rather than taken
// from the tool, whose escaping these answers are to check.
TEST(LdapText, NamesAndFilterValuesAreWrittenInTheStandardForms) {
  struct Case {
    std::string value, name, filter;
  } cases[] = {
      {"morna-dbl-7", "CN=morna-dbl-7", "morna-dbl-7"},
      {"Grüne Liste", "CN=Grüne Liste", "Gr\\C3\\BCne Liste"},
      {"a/b", "CN=a/b", "a/b"},
      {"Doe, Jane", "CN=Doe\\2C Jane", "Doe, Jane"},
      {"x+y=z;<>\"", "CN=x\\2By\\3Dz\\3B\\3C\\3E\\22", "x+y=z;<>\""},
      {"#lead", "CN=\\23lead", "#lead"},
      {" edges ", "CN=\\20edges\\20", " edges "},
      {"a*b(c)\\", "CN=a*b(c)\\5C", "a\\2Ab\\28c\\29\\5C"},
      {"nul\0byte"s, "CN=nul\\00byte", "nul\\00byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cnName(c.value), c.name) << c.value;
    EXPECT_EQ(filterValue(c.value), c.filter) << c.value;
  }
}

}  // namespace
}  // namespace ferroxsandbox
