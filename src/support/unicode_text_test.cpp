/*
 * Checks the ICU conversions and the printable ASCII test against tables of input and expected
 * result, including text that grows, other scripts and bytes that are not UTF-8.
 */
#include "support/unicode_text.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ferroxctl {
namespace {

TEST(UnicodeText, UpperCaseInEveryAlphabet) {
  std::pair<std::string, std::string> cases[] = {
      {"abc", "ABC"},   {"Züri", "ZÜRI"},   {"straße", "STRASSE"},
      {"łódź", "ŁÓDŹ"}, {"øæå", "ØÆÅ"},     {"ελλάδα", "ΕΛΛΆΔΑ"},
      {"", ""},         {"a-1 b", "A-1 B"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(upperUnicode(in), out) << in;
}

TEST(UnicodeText, LatinLettersInAsciiAndOtherScriptsKept) {
  std::pair<std::string, std::string> cases[] = {
      {"García", "Garcia"},  {"Zoë", "Zoe"},       {"Łukasz", "Lukasz"}, {"Ødegaard", "Odegaard"},
      {"Straße", "Strasse"}, {"Dvořák", "Dvorak"}, {"plain", "plain"},   {"Дмитрий", "Дмитрий"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(transliterateLatinToAscii(in), out) << in;
  // The literal is split because a hex escape takes every hex digit that follows, so "\xffb" would
  // swallow the b.
  EXPECT_EQ(transliterateLatinToAscii("a\xff"
                                      "b"),
            "a\xEF\xBF\xBD"
            "b")
      << "not UTF-8: U+FFFD";
}

TEST(UnicodeText, PrintableAsciiIsBlankToTilde) {
  EXPECT_TRUE(isPrintableAscii(" azAZ09~!"));
  EXPECT_TRUE(isPrintableAscii(""));
  // The last entry needs its explicit length of 3: built from the bare literal, the string would
  // end at the NUL and hold just "a", which is printable.
  for (const std::string& bad :
       std::vector<std::string>{"a\tb", "ü", "a\x7f", std::string("a\0b", 3)})
    EXPECT_FALSE(isPrintableAscii(bad)) << bad;
}

}  // namespace
}  // namespace ferroxctl
