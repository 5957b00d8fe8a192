#include "manager/ldif.hpp"

#include <gtest/gtest.h>

#include "manager/directory.hpp"

namespace ferroxctl {
namespace {

TEST(LdifRecordTest, WritesSafeValuesPlainAndEveryOtherValueInBase64) {
  struct Case {
    std::string name, value, line;
  } cases[] = {
      {"plain", "Lea Meier", "cn: Lea Meier"},
      {"empty", "", "cn: "},
      {"umlaut", "M\xc3\xbcller", "cn:: TcO8bGxlcg=="},
      {"leading blank", " x", "cn:: IHg="},
      {"trailing blank", "x ", "cn:: eCA="},
      {"leading colon", ":x", "cn:: Ong="},
      {"leading less-than", "<x", "cn:: PHg="},
      {"line break", "a\nb", "cn:: YQpi"},
      {"carriage return", "a\rb", "cn:: YQ1i"},
      {"NUL", std::string("a\0b", 3), "cn:: YQBi"},
      {"colon inside", "a:b", "cn: a:b"},
  };
  for (const auto& c : cases) {
    LdapEntry entry{"CN=x,OU=People,dc=ad", {{"cn", {c.value}}}};
    EXPECT_EQ(ldifRecord(entry), "dn: CN=x,OU=People,dc=ad\n" + c.line + "\n\n") << c.name;
  }
  LdapEntry badName{"CN=a\nb,dc=ad", {}};
  EXPECT_EQ(ldifRecord(badName), "dn:: Q049YQpiLGRjPWFk\n\n");
}

TEST(LdifRecordTest, KeepsEveryValueInOrderAndTheNameInUtf8) {
  LdapEntry entry{"CN=M\xc3\xbcller,dc=ad",
                  {{"objectClass", {"top", "group"}}, {"member", {"CN=b", "CN=a"}}}};
  EXPECT_EQ(ldifRecord(entry),
            "dn: CN=M\xc3\xbcller,dc=ad\nobjectClass: top\nobjectClass: group\n"
            "member: CN=b\nmember: CN=a\n\n");
}

TEST(DnDepthTest, CountsComponentsNotEscapedCommas) {
  EXPECT_EQ(dnDepth(""), 0u);
  EXPECT_EQ(dnDepth("dc=ad"), 1u);
  EXPECT_EQ(dnDepth("OU=Lists,OU=MORNA,dc=ad"), 3u);
  EXPECT_EQ(dnDepth("CN=a\\,b,OU=People,dc=ad"), 3u);
  EXPECT_EQ(dnDepth("CN=a\\\\,OU=People,dc=ad"), 3u);
}

}  // namespace
}  // namespace ferroxctl
