#include "support/text.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

// Only A-Z change: bytes of other scripts compare as they are, whatever the
// process's locale.
TEST(AsciiCase, LowersAndComparesOnlyAsciiLetters) {
  EXPECT_EQ(lowerAscii("MailBase.Email-ÄÖ@X1"), "mailbase.email-ÄÖ@x1");
  EXPECT_EQ(upperAscii("abc-äö`az{1"), "ABC-äö`AZ{1") << "the bytes next to a and z stay";
  EXPECT_EQ(lowerAscii("@AZ["), "@az[");
  const struct {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"sharedMailboxOwner", "SHAREDMAILBOXOWNER", true},
      {"Yes", "yes", true},
      {"", "", true},
      {"ÄB", "Äb", true},
      {"Äb", "äb", false},
      {"yes", "yes ", false},
      {"y", "yes", false},
  };
  for (const auto& c : cases) EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << "|" << c.b;
}

// Only spaces and tabs go, and only at the ends.
TEST(TrimBlanks, DropsSpacesAndTabsAtBothEndsOnly) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"", ""}, {" \t ", ""}, {"\t a b \t", "a b"}, {"a", "a"}, {"\ra\n", "\ra\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.in), c.out) << c.in;
}

// A separator between each two parts, also around empty ones, so a joined
// path or list keeps every part's place.
TEST(Join, PutsTheSeparatorBetweenEachTwoParts) {
  const struct {
    std::vector<std::string> parts;
    const char* separator;
    const char* joined;
  } cases[] = {
      {{}, ".", ""},
      {{"MailBase"}, ".", "MailBase"},
      {{"MailBase", "EmailAliases", "0"}, ".", "MailBase.EmailAliases.0"},
      {{"", "a", ""}, ",", ",a,"},
      {{"openid", "email"}, " ", "openid email"},
      {{"a", "b"}, "\r\n ", "a\r\n b"},
  };
  for (const auto& c : cases) EXPECT_EQ(join(c.parts, c.separator), c.joined) << c.joined;
}

}  // namespace
}  // namespace ferroxctl
