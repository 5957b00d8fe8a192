#include "commands/utils/mail_utils.hpp"

#include <gtest/gtest.h>

#include <set>

#include "commands/utils/password.hpp"

namespace ferroxctl {
namespace {

TEST(KelPassword, ThirtyOneDistinctLowerCaseLettersAndDigitsThenAHash) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto p = GenerateKELPassword();
    ASSERT_TRUE(p) << p.error().message;
    ASSERT_EQ(p->size(), 32u);
    EXPECT_EQ(p->back(), '#');
    std::string body = p->substr(0, 31);
    // A set drops repeats, so 31 entries from 31 characters means that none occurs twice. With the
    // 10 digits counted below, the other 21 must be letters.
    EXPECT_EQ(std::set<char>(body.begin(), body.end()).size(), 31u) << *p;
    int digits = 0;
    for (char c : body) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << *p;
      digits += c >= '0' && c <= '9';
    }
    EXPECT_EQ(digits, 10) << "each digit once: " << *p;
    seen.insert(*p);
  }
  EXPECT_EQ(seen.size(), 200u) << "no two passwords alike";
}

TEST(QuotaSetting, OnlyTheLargerSizesHaveSettingsOfTheirOwn) {
  using Q = entity::QuotaSetting;
  // The sizes 1, 0, 2 and -5 all take the default branch, so an unlisted or negative size yields
  // the 1 GB setting, not an error.
  std::pair<std::int64_t, Q> cases[] = {
      {5, Q::QUOTA_5_GB}, {10, Q::QUOTA_10_GB}, {15, Q::QUOTA_15_GB}, {1, Q::QUOTA_1_GB},
      {0, Q::QUOTA_1_GB}, {2, Q::QUOTA_1_GB},   {-5, Q::QUOTA_1_GB}};
  for (auto [gb, setting] : cases) EXPECT_EQ(GetQuotaSetting(gb), setting) << gb;
}

TEST(Transliteration, WritesAccentsOutAndDropsBlanks) {
  std::pair<std::string, std::string> cases[] = {
      // The organisation's table comes first: its letters keep their spelling
      // (Ö → Oe, not the O of a general transliteration), so no address that
      // the table formed before changes.
      {"Anna Lena.Müller", "AnnaLena.Mueller"},
      {"ÖöÄäÜü", "OeoeAeaeUeue"},
      {"éèçğñáôà", "eecgnaoa"},
      {"", ""},
      {"plain-ascii_1", "plain-ascii_1"},
      // Every other Latin letter is written in ASCII after it.
      {"Ça ß Ø ü", "CassOue"},
      {"María.García", "Maria.Garcia"},
      {"Zoë.Brontë", "Zoe.Bronte"},
      {"Łukasz.Żółć", "Lukasz.Zolc"},
      {"Ole.Ødegaard", "Ole.Odegaard"},
      {"Æsa.Þórsdóttir", "AEsa.THorsdottir"},
      {"Čapek.Dvořák", "Capek.Dvorak"},
      // Letters of other scripts stay; the caller refuses them.
      {"Дмитрий", "Дмитрий"},
      {"Ana 李", "Ana李"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ReplaceSpecialCharacters(in), out) << in;
}

}  // namespace
}  // namespace ferroxctl
