/*
 * Takes the list definitions of the test data through loading, processing and staging, then
 * compares the committed files with a stored family file. Processing looks people up in a fake of
 * three users, so no service is needed. The second case feeds in values XML cannot carry and
 * expects an error with the byte position and no file at all.
 */
#include "commands/sympa/sympa_xml.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>

#include "support/staged_files.hpp"
#include "testing/process.hpp"
#include "testing/sympa_people.hpp"

namespace ferroxctl::sympa {
namespace {

std::string testdata(const std::string& name) {
  return ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/src/commands/sympa/testdata/" + name;
}

std::vector<MailingListData> processedSmallDefinition() {
  auto lists = loadMailingListData(testdata("definition-small.yaml"));
  EXPECT_TRUE(lists) << lists.error().message;
  FakePeople p;
  p.users = {{"ann", user("ann", "ann@morna.example", "Ann", "Alder")},
             {"zoe", user("zoe", "zoe@morna.example", "Zoë", "O'Brien")},
             {"bob", user("bob", "bob@morna.example", "Bob", "Birch")}};
  auto lookup = p.lookup();
  for (auto& l : *lists) {
    auto ok = processMailingListData(lookup, SympaDirs{"out", "/srv/data"}, l);
    EXPECT_TRUE(ok) << ok.error().message;
  }
  return *lists;
}

TEST(WriteSympaXmlFiles, OneFilePerDomainInTheFixedLayout) {
  ferroxtest::TempDir dir;
  const std::string out = dir / "sympa-output";
  auto lists = processedSmallDefinition();
  StagedFiles files;
  // Writing only stages the files; they can be read under their names once commit has succeeded,
  // so the reads have to come after it.
  ASSERT_TRUE(writeSympaXmlFiles(out, lists, files));
  ASSERT_TRUE(files.commit());

  const std::string main = ferroxtest::slurp(out + "/templates-lists.morna.example.xml");
  EXPECT_EQ(main, ferroxtest::slurp(testdata("family-small.xml")));
  const std::string second = ferroxtest::slurp(out + "/templates-second.morna.example.xml");
  EXPECT_NE(second.find("<Address>other@second.morna.example</Address>"), std::string::npos);
  EXPECT_EQ(second.find("board@"), std::string::npos);

  // A strict reader gets every value back as it was given.
  pugi::xml_document doc;
  // The extra flag keeps a text made of white space alone, which pugixml otherwise drops, so such
  // a value would read back unchanged too.
  auto parsed = doc.load_string(main.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  ASSERT_TRUE(parsed) << parsed.description();
  auto board = doc.child("family").child("list");
  EXPECT_EQ(std::string(board.child_value("SympaSubject")), lists[0].Subject);
  EXPECT_EQ(std::string(board.child_value("description")), lists[0].Description);
  auto second_owner = board.child("owner").next_sibling("owner");
  EXPECT_EQ(std::string(second_owner.attribute("multiple").value()), "1");
  EXPECT_EQ(std::string(second_owner.child_value("gecos")), "Zoë O'Brien");
  EXPECT_EQ(std::distance(doc.child("family").children("list").begin(),
                          doc.child("family").children("list").end()),
            2);
}

TEST(WriteSympaXmlFiles, CharactersXmlCannotCarryStopBeforeAnyFile) {
  ferroxtest::TempDir dir;
  const std::string out = dir / "sympa-output";
  // As UTF-8 these are a byte no sequence may hold, an overlong form, a surrogate and a cut-off
  // sequence; the control character, NUL and U+FFFE are well encoded but barred by XML. NUL is
  // built by count because a literal would end at it and give an empty string.
  for (const std::string& bad :
       {std::string("a\x01"), std::string("\xff"), std::string("\xEF\xBF\xBE"),
        std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string(1, '\0'),
        std::string("\xE2\x82")}) {
    auto lists = processedSmallDefinition();
    lists[2].Description = bad;  // the last list: the first file would be complete
    StagedFiles files;
    auto r = writeSympaXmlFiles(out, lists, files);
    ASSERT_FALSE(r);
    // Only the first value has a good byte in front, so its position is 1; the cut-off sequence is
    // reported at its first byte, 0.
    EXPECT_EQ(r.error().message,
              "list news@lists.morna.example: the value of <description> holds a character XML "
              "cannot carry (at byte " +
                  std::to_string(bad == "a\x01" ? 1 : 0) + ")");
    EXPECT_TRUE(!std::filesystem::exists(out) || std::filesystem::is_empty(out));
  }
}

}  // namespace
}  // namespace ferroxctl::sympa
