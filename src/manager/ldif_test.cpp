/*
 * Checks the LDIF writer against exact text, then the reader against the writer's output, and last
 * the reader on hand-written input with folds, comments and errors. The round trip matters most:
 * it ties the two directions together, so a change to the quoting rules on one side shows up
 * there. Name depth is tested separately.
 */
#include "manager/ldif.hpp"

#include <gtest/gtest.h>

#include "manager/directory.hpp"

namespace ferroxctl {
namespace {

// The value with a NUL is built with an explicit length of 3, as a plain literal would end at the
// NUL. "a:b" stays plain because a colon matters just at the start of a value.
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
    // The second line break is the blank line that closes the record.
    EXPECT_EQ(ldifRecord(entry), "dn: CN=x,OU=People,dc=ad\n" + c.line + "\n\n") << c.name;
  }
  // UTF-8 is allowed in a name, but a line break still forces base64. With no attributes the
  // record is the name line and the blank line.
  LdapEntry badName{"CN=a\nb,dc=ad", {}};
  EXPECT_EQ(ldifRecord(badName), "dn:: Q049YQpiLGRjPWFk\n\n");
}

TEST(LdifRecordTest, KeepsEveryValueInOrderAndTheNameInUtf8) {
  // The members are deliberately not in alphabetical order, so sorting them would fail the test.
  LdapEntry entry{"CN=M\xc3\xbcller,dc=ad",
                  {{"objectClass", {"top", "group"}}, {"member", {"CN=b", "CN=a"}}}};
  EXPECT_EQ(ldifRecord(entry),
            "dn: CN=M\xc3\xbcller,dc=ad\nobjectClass: top\nobjectClass: group\n"
            "member: CN=b\nmember: CN=a\n\n");
}

// What ldifRecord writes reads back byte for byte, whatever the value.
TEST(ParseLdifTest, ReadsBackEveryRecordItWrites) {
  // The entries cover each reason for base64, a name that needs it itself, and an entry with no
  // attributes.
  const std::vector<LdapEntry> entries = {
      {"CN=M\xc3\xbcller,OU=People,dc=ad",
       {{"objectClass", {"top", "person"}},
        {"cn", {"M\xc3\xbcller"}},
        {"description", {"", " x", "x ", ":x", "<x", "a\nb", "a\rb", std::string("a\0b", 3)}}}},
      {"CN=a\nb,dc=ad", {{"member", {"CN=b", "CN=a"}}}},
      {"dc=ad", {}},
  };
  // A comment before the first "dn" must neither open a record nor be taken for one.
  std::string text = "# a header line\n";
  for (const auto& e : entries) text += ldifRecord(e);
  auto read = parseLdif(text);
  ASSERT_TRUE(read) << read.error().message;
  // The sizes are asserted, not merely expected, because the loops below index both lists and
  // would run past the end of a shorter one.
  ASSERT_EQ(read->size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((*read)[i].dn, entries[i].dn);
    ASSERT_EQ((*read)[i].attributes.size(), entries[i].attributes.size()) << entries[i].dn;
    for (std::size_t j = 0; j < entries[i].attributes.size(); ++j) {
      EXPECT_EQ((*read)[i].attributes[j].name, entries[i].attributes[j].name);
      EXPECT_EQ((*read)[i].attributes[j].values, entries[i].attributes[j].values);
    }
  }
}

TEST(ParseLdifTest, JoinsFoldedLinesSkipsCommentsAndRefusesWhatIsNoLdif) {
  // The base64 value is folded in the middle, so it decodes properly only if lines are joined
  // first. The two "member" lines are separated by "cn" and still end up in one attribute. The
  // extra blank lines at the end add no entry.
  auto read = parseLdif(
      "dn: CN=long,\r\n dc=ad\nmember: CN=a\n# a comment\n  that goes on\ncn:: TcO8\n bGxlcg==\n"
      "member: CN=b\n\n\n");
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ(read->front().dn, "CN=long,dc=ad");
  EXPECT_EQ(read->front().GetAttributeValues("member"), (std::vector<std::string>{"CN=a", "CN=b"}));
  EXPECT_EQ(read->front().GetAttributeValue("cn"), "M\xc3\xbcller");

  struct Bad {
    std::string text, error;
  } bad[] = {
      {"dn: dc=ad\nno colon here\n", "LDIF line 2: no \"name: value\""},
      {"dn: dc=ad\ncn:: not*base64\n", "LDIF line 2: the value of cn is not base64"},
      {"dn: dc=ad\ncn:: abc\n", "LDIF line 2: the value of cn is not base64"},
      {"cn: x\n", "LDIF line 1: a record begins with \"dn:\""},
      {"dn: dc=ad\n\ncn: x\n", "LDIF line 3: a record begins with \"dn:\""},
  };
  for (const auto& b : bad) {
    auto r = parseLdif(b.text);
    // Stops here if parsing succeeded, since there would be no error to read below.
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().message, b.error);
  }
}

TEST(DnDepthTest, CountsComponentsNotEscapedCommas) {
  EXPECT_EQ(dnDepth(""), 0u);
  EXPECT_EQ(dnDepth("dc=ad"), 1u);
  EXPECT_EQ(dnDepth("OU=Lists,OU=MORNA,dc=ad"), 3u);
  EXPECT_EQ(dnDepth("CN=a\\,b,OU=People,dc=ad"), 3u);
  // The text is "CN=a\\,OU=People,dc=ad": the backslash is escaped, so the comma after it
  // separates components.
  EXPECT_EQ(dnDepth("CN=a\\\\,OU=People,dc=ad"), 3u);
}

}  // namespace
}  // namespace ferroxctl
