/*
 * Compares the whole text of directoryChangeText for small hand-written directories, so the
 * expected strings fix indentation, order and counts together. One test runs a table of before and
 * after pairs, the other passes a low limit to see long entries cut.
 */
#include "commands/rehearse/directory_change.hpp"

#include <gtest/gtest.h>

#include "manager/directory.hpp"

namespace ferroxctl::rehearse {
namespace {

using Entries = std::vector<LdapEntry>;

// The base that several cases vary: one attribute with a single value and one with two, so a case
// can drop, add or replace values separately.
const LdapEntry kList{"CN=morna-dbl-7,OU=Lists,dc=ad",
                      {{"cn", {"morna-dbl-7"}}, {"member", {"CN=a,dc=ad", "CN=b,dc=ad"}}}};

// Attribute lines of a changed entry follow the sorted lower-case names, not the input:
// displayName stands before member although the case gives member first. A replaced password must
// still appear as a change, with both of its values hidden, and an added entry hides its password
// as well.
TEST(DirectoryChangeText, ShowsAddedRemovedAndChangedEntriesByName) {
  struct Case {
    std::string name;
    Entries before, after;
    std::string text;
  } cases[] = {
      {"nothing differs (names and attributes in another letter case, values in another order)",
       {kList},
       {{"cn=MORNA-DBL-7,ou=lists,DC=AD",
         {{"CN", {"morna-dbl-7"}}, {"member", {"CN=b,dc=ad", "CN=a,dc=ad"}}}}},
       "Directory: no change\n"},
      {"an entry added, with its values",
       {},
       {kList},
       "Directory: 1 entry added, 0 removed, 0 changed\n"
       "  + CN=morna-dbl-7,OU=Lists,dc=ad\n"
       "    cn: morna-dbl-7\n    member: CN=a,dc=ad\n    member: CN=b,dc=ad\n"},
      {"an entry removed",
       {kList, {"CN=x,dc=ad", {}}},
       {kList},
       "Directory: 0 entries added, 1 removed, 0 changed\n  - CN=x,dc=ad\n"},
      {"values added and removed, an attribute gone and one new",
       {kList},
       {{"CN=morna-dbl-7,OU=Lists,dc=ad",
         {{"member", {"CN=b,dc=ad", "CN=c,dc=ad"}}, {"displayName", {"Board"}}}}},
       "Directory: 0 entries added, 0 removed, 1 changed\n"
       "  ~ CN=morna-dbl-7,OU=Lists,dc=ad\n"
       "    - cn: morna-dbl-7\n    + displayName: Board\n"
       "    - member: CN=a,dc=ad\n    + member: CN=c,dc=ad\n"},
      {"secrets masked, control characters escaped",
       {{"CN=m,dc=ad", {{"userPassword", {"old-secret"}}}}},
       {{"CN=m,dc=ad", {{"userPassword", {"new-secret"}}, {"description", {"a\x1b[2Jb"}}}},
        {"CN=n,dc=ad", {{"unicodePwd", {"third-secret"}}}}},
       "Directory: 1 entry added, 0 removed, 1 changed\n"
       "  ~ CN=m,dc=ad\n"
       "    + description: a\\x1b[2Jb\n"
       "    - userPassword: <hidden>\n    + userPassword: <hidden>\n"
       "  + CN=n,dc=ad\n    unicodePwd: <hidden>\n"},
  };
  // The case's name is printed on a mismatch, since all cases share this one check.
  for (const auto& c : cases) EXPECT_EQ(directoryChangeText(c.before, c.after), c.text) << c.name;
}

TEST(DirectoryChangeText, ShowsAFewValuesOfAnEntryAndCountsTheRest) {
  // An added entry with five values and a limit of 2: two are shown and three counted.
  LdapEntry big{"CN=big,dc=ad", {{"member", {"CN=1", "CN=2", "CN=3", "CN=4", "CN=5"}}}};
  EXPECT_EQ(directoryChangeText({}, {big}, 2),
            "Directory: 1 entry added, 0 removed, 0 changed\n"
            "  + CN=big,dc=ad\n    member: CN=1\n    member: CN=2\n    … and 3 more\n");
  // CN=1 is on both sides and takes up no line. Four values are gone, so a limit of 3 shows CN=2
  // to CN=4 and counts CN=5 as the one more.
  LdapEntry smaller{"CN=big,dc=ad", {{"member", {"CN=1"}}}};
  EXPECT_EQ(directoryChangeText({big}, {smaller}, 3),
            "Directory: 0 entries added, 0 removed, 1 changed\n"
            "  ~ CN=big,dc=ad\n    - member: CN=2\n    - member: CN=3\n    - member: CN=4\n"
            "    … and 1 more\n");
}

}  // namespace
}  // namespace ferroxctl::rehearse
