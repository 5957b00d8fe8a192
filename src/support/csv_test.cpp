/*
 * Checks CSV reading from raw text to typed records: quoting and line ends, the exact wording and
 * position of errors, and header binding. The parser cases go through parseCsv alone, while the
 * last test runs decodeCsvRecords on a small record type with its own field table.
 */
#include "support/csv.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

using Cells = std::vector<std::string>;

TEST(ParseCsv, ReadsQuotingLineEndsAndBlankLines) {
  auto t = parseCsv(
      "\xEF\xBB\xBF"
      "a,b,c\r\n"
      "1,\"x, y\",\"say \"\"hi\"\"\"\r\n"
      "\n"
      "2,\"two\nlines\",\n"
      "3,,\"\"",
      "in.csv");
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(t->header, (Cells{"a", "b", "c"}));
  ASSERT_EQ(t->rows.size(), 3u);
  EXPECT_EQ(t->rows[0].cells, (Cells{"1", "x, y", "say \"hi\""}));
  EXPECT_EQ(t->rows[0].line, 2u);
  EXPECT_EQ(t->rows[1].cells, (Cells{"2", "two\nlines", ""}));
  EXPECT_EQ(t->rows[1].line, 4u);
  EXPECT_EQ(t->rows[2].cells, (Cells{"3", "", ""}));
  EXPECT_EQ(t->rows[2].line, 6u);
}

TEST(ParseCsv, MalformedTextNamesFileLineAndColumn) {
  struct Case {
    std::string text, message;
  };
  // Columns point at the offending character: in 1,x"y the quote is the fourth. For a wrong cell
  // count the column is the one just past the last cell, so 1,2,3 gives 6.
  const std::vector<Case> cases = {
      {"a,b\n1,x\"y\n",
       "file m.csv: line 2, column 4: a quote inside a field that does not start with one"},
      {"a,b\n1,\"x\"y\n", "file m.csv: line 2, column 6: text after the closing quote of a field"},
      {"a,b\n1,2\n3,\"open\n\n", "file m.csv: line 3, column 3: the quoted field is never closed"},
      {"a,b\n1,2,3\n", "file m.csv: line 2, column 6: the row has 3 fields, the header 2"},
      {"a,b\nü\n", "file m.csv: line 2, column 2: the row has 1 fields, the header 2"},
      {"", "file m.csv: no header line"},
      {"\n\r\n", "file m.csv: no header line"},
  };
  for (const auto& c : cases) {
    auto t = parseCsv(c.text, "m.csv");
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().message, c.message) << c.text;
  }
}

struct Row {
  std::string Name;
  int Count = 0;
  static const fields::Table& Fields() {
    static const fields::Table t{
        "Row",
        {fields::value<&Row::Name>("Name", "name"), fields::value<&Row::Count>("Count", "count")}};
    return t;
  }
};

TEST(DecodeCsvRecords, BindsColumnsByHeaderNameAndNamesBadCell) {
  // The header differs from the keys in order, case and surrounding blanks, and "other" matches no
  // field, so its cells are ignored.
  auto ok = decodeCsvRecords<Row>(" count ,other,NAME\n3,x,ann\n\n4,y,bob\n", "r.csv");
  ASSERT_TRUE(ok) << ok.error().message;
  ASSERT_EQ(ok->records.size(), 2u);
  EXPECT_EQ(ok->records[1].Name, "bob");
  EXPECT_EQ(ok->records[1].Count, 4);
  EXPECT_EQ(ok->lines, (std::vector<std::size_t>{2, 4}));

  auto bad = decodeCsvRecords<Row>("name,count\nann,3\nbob,many\n", "r.csv");
  ASSERT_FALSE(bad);
  // Only the prefix is compared, as the reason after it comes from the field type's own reader.
  EXPECT_TRUE(bad.error().message.starts_with("file r.csv: line 3: column \"count\": "))
      << bad.error().message;
}

}  // namespace
}  // namespace ferroxctl
