/*
 * Checks YAML reading, YAML writing and record decoding against each other. The reading tests turn
 * small texts into JSON and compare values, or compare the message and position of a refusal. The
 * writing tests compare exact text where the layout matters, and elsewhere read the written text
 * back and expect the value they began with. The record tests run on small structs with their own
 * field tables, down to the full wording of decoding errors. No state is shared, so the tests can
 * run in any order.
 */
#include "support/yaml_json.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/yaml_records.hpp"

namespace ferroxctl {
namespace {

using fields::Json;

// A text that fails to parse marks the test as failed but does not stop it: the caller gets a null
// value and goes on, so one bad case in a loop does not hide the cases after it.
Json parsed(const std::string& yaml) {
  auto j = yamlToJson(yaml);
  EXPECT_TRUE(j.has_value()) << yaml << ": " << (j ? "" : j.error().message);
  return j ? *j : Json();
}

// The pairs mark the borders of the schema: 007 is decimal 7 while 0o17 is 1*8+7 = 15, and yes and
// no stay text because only YAML 1.1 reads them as booleans. Quotes and tags override the plain
// reading in both directions. The last two rows are the largest unsigned and the smallest signed
// 64-bit integer, which must not slip into floating point.
TEST(YamlToJson, ResolvesPlainScalarsByTheCoreSchema) {
  struct Case {
    const char* scalar;
    Json expected;
  } cases[] = {
      {"text", "text"},
      {"'7'", "7"},
      {"\"true\"", "true"},
      {"7", 7},
      {"-12", -12},
      {"+3", 3},
      {"007", 7},
      {"0x1f", 31},
      {"0o17", 15},
      {"1.5", 1.5},
      {"1e3", 1000.0},
      {"true", true},
      {"False", false},
      {"yes", "yes"},
      {"no", "no"},
      {"~", nullptr},
      {"null", nullptr},
      {"", nullptr},
      {"2024-01-02", "2024-01-02"},
      {"1_000", "1_000"},
      {"12abc", "12abc"},
      {"!!str 7", "7"},
      {"!!int \"7\"", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) {
    // The scalar stands as a mapping value, so the empty case becomes a key with nothing after it,
    // which reads as null.
    Json doc = parsed(std::string("v: ") + c.scalar + "\n");
    EXPECT_EQ(doc["v"], c.expected) << c.scalar;
  }
  // Infinity has no JSON literal, so it is tested apart from the table, through its double value.
  EXPECT_TRUE(std::isinf(parsed("v: .inf")["v"].get<double>()));
}

TEST(YamlToJson, BuildsStructuresAndExpandsAliases) {
  // Flow and block style are mixed in one text, since both must give the same kind of JSON arrays
  // and objects.
  EXPECT_EQ(parsed("a: [1, {b: c}]\nd:\n  - e\n"), Json::parse(R"({"a":[1,{"b":"c"}],"d":["e"]})"));
  EXPECT_EQ(parsed("base: &b {x: 1}\ncopy: *b\n"),
            Json::parse(R"({"base":{"x":1},"copy":{"x":1}})"));
  EXPECT_EQ(parsed("# only a comment\n"), Json());
  EXPECT_EQ(parsed(""), Json());
  EXPECT_EQ(parsed("--- [1]\n--- [2]\n"), Json::parse("[1]"));  // the first document
}

// Positions count from 1 and point at the token that cannot be accepted. In the first two cases
// that is a colon, in the third the star of an alias without an anchor, and in the last the
// bracket that opens a list used as a key, which JSON cannot express.
TEST(YamlToJson, RefusesBadTextsWithTheirPosition) {
  struct Case {
    std::string yaml;
    int line, column;
  } cases[] = {
      {"a: [1, 2\nb: 3\n", 2, 2},
      {"a: b\n c: d: e\n", 2, 3},
      {"a: *nowhere\n", 1, 4},
      {"? [complex, key]\n: v\n", 1, 3},
  };
  for (const auto& c : cases) {
    auto j = yamlToJson(c.yaml);
    ASSERT_FALSE(j.has_value()) << c.yaml;
    // Must stop the test here, because the next lines read through the optional position.
    ASSERT_TRUE(j.error().position.has_value()) << c.yaml;
    EXPECT_EQ(j.error().position->line, c.line) << c.yaml << j.error().message;
    EXPECT_EQ(j.error().position->column, c.column) << c.yaml << j.error().message;
  }
}

// Each limit needs its own text to trip it: one that expands to too much data, one that expands to
// too many values, and one that nests too deeply without any alias.
TEST(YamlToJson, RefusesDocumentsThatExplode) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  // Each line is a list of ten aliases of the line before. a holds 10 values, b 100, and so on up
  // to j with 10 to the power of 10, from a text of less than a kilobyte.
  for (char c = 'b'; c <= 'j'; ++c, ++prev)
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" +
            prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
            ", *" + prev + "]\n";
  auto j = yamlToJson(bomb);
  ASSERT_FALSE(j.has_value());
  EXPECT_EQ(j.error().message, "the document's aliases expand to too much data");
  // In a long text (here a long comment) the weight allowed grows; the count does not.
  auto counted = yamlToJson("# " + std::string(2 << 20, 'c') + "\n" + bomb);
  ASSERT_FALSE(counted.has_value());
  EXPECT_EQ(counted.error().message, "the document's aliases expand to too many values");

  // 300 open brackets pass the limit of 256 levels. They are all closed again, so the text is well
  // formed and only its depth can be the reason for the refusal.
  std::string deep(300, '[');
  auto d = yamlToJson(deep + std::string(300, ']'));
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().message, "the document nests too deeply");
}

// An anchor's long text repeated: few values, but each alias copies the text.
std::string repeatedText(std::size_t textSize, std::size_t repeats) {
  // The long text is written once under t, and each item of l is a three-byte alias of it, so the
  // expanded size is about textSize times repeats while the YAML itself stays small.
  std::string yaml = "t: &t " + std::string(textSize, 'x') + "\nl:\n";
  for (std::size_t i = 0; i < repeats; ++i) yaml += "- *t\n";
  return yaml;
}

TEST(YamlToJson, ChargesAliasesByTheSizeTheyExpandTo) {
  // 64 KB repeated 2,000 times would take 128 MB.
  auto big = yamlToJson(repeatedText(64 << 10, 2000));
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message, "the document's aliases expand to too much data");
  ASSERT_TRUE(big.error().position.has_value());

  // Sharing a block a few hundred times, as configurations do, stays fine.
  auto shared = yamlToJson(repeatedText(2 << 10, 300));
  // 300 repeats of 2 KB come to about 600 KB, which must be accepted. The last item is then
  // checked for its full length, so that an alias is known to be expanded and not cut short.
  ASSERT_TRUE(shared.has_value()) << shared.error().message;
  EXPECT_EQ((*shared)["l"].size(), 300u);
  EXPECT_EQ((*shared)["l"][299].get_ref<const std::string&>().size(), std::size_t(2 << 10));

  // A nested alias is charged what it expands to, not one value.
  std::string nested = "a: &a " + std::string(100 << 10, 'y') + "\nb: &b [*a, *a, *a, *a]\nc:\n";
  // One *b stands for four texts of 100 KB, so twenty of them come to about 8 MB. They are only
  // about a hundred values, so a limit on the count alone would let them through.
  for (int i = 0; i < 20; ++i) nested += "- *b\n";
  auto n = yamlToJson(nested);
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error().message, "the document's aliases expand to too much data");
}

TEST(YamlToJson, ReadsLongMappingsWithRepeatedKeysKeepingTheFirstPlace) {
  // Hundreds of thousands of keys in one mapping, read in linear time.
  std::string yaml;
  const int n = 200'000;
  for (int i = 0; i < n; ++i) yaml += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  // Both keys are already present, one near the start and one far into the mapping. Each must take
  // the new value without moving or adding an entry.
  yaml += "k5: last\nk150000: again\n";
  auto j = yamlToJson(yaml);
  ASSERT_TRUE(j.has_value()) << j.error().message;
  // Still n entries after n + 2 lines: the repeated keys were merged.
  ASSERT_EQ(j->size(), std::size_t(n));
  EXPECT_EQ(j->begin().key(), "k0");
  EXPECT_EQ((*j)["k5"], "last");
  // The position is checked as well as the value, because an entry erased and added again at the
  // end would hold the right value in the wrong place.
  EXPECT_EQ(std::next(j->begin(), 5).key(), "k5");
  EXPECT_EQ((*j)["k150000"], "again");
  EXPECT_EQ(std::next(j->begin(), 150000).key(), "k150000");
  EXPECT_EQ((*j)["k199999"], 199999);

  // Short mappings repeat keys the same way.
  EXPECT_EQ(parsed("a: 1\nb: 2\na: 3\n").dump(), R"({"a":3,"b":2})");
}

TEST(YamlToJson, ReportsEncodingErrorsWhereTheyAre) {
  struct Case {
    std::string yaml;
    int line, column;
  } cases[] = {
      {"a: b\nc: \"x\xff\"\n", 2, 6},
      {"a: b\r\nc: d\r\ne: \xc3\x28\n", 3, 4},
      {"k: \xc3\xbc\xc3\xbc\x01\n", 1, 6},  // a control character after two ü
      {"\x80\n", 1, 1},
  };
  for (const auto& c : cases) {
    auto j = yamlToJson(c.yaml);
    ASSERT_FALSE(j.has_value()) << c.yaml;
    ASSERT_TRUE(j.error().position.has_value());
    EXPECT_EQ(j.error().position->line, c.line) << j.error().message;
    EXPECT_EQ(j.error().position->column, c.column) << j.error().message;
  }
}

TEST(YamlPosition, FindsTheValueAtAPath) {
  std::string text = "- a: 1\n- a: 2\n  b:\n    - x\n    - 'y'\n";
  // The path means item 1, key b, item 1, all counted from 0, while the position found counts from
  // 1. It points at the opening quote of 'y', not at the letter.
  auto p = yamlPositionOf(text, {std::size_t(1), std::string("b"), std::size_t(1)});
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->line, 5);
  EXPECT_EQ(p->column, 7);
  // The list has two items, so index 2 leads nowhere and gives no position instead of the nearest
  // one.
  EXPECT_FALSE(yamlPositionOf(text, {std::size_t(2)}).has_value());
}

// The first key of a mapping in a list stands on the dash's line, with three spaces between, so
// that it lines up with the keys below it. A list inside a list starts on the line after its dash.
// Empty collections are written as [] and {}, since block style has no form for them.
TEST(JsonToYaml, WritesBlockStyleWithFourSpaces) {
  Json v = Json::parse(
      R"({"m":{"k":"v","l":["a","b"],"e":[],"o":{}},"s":[{"x":1,"y":[2]},[3],"t"],"n":null})");
  EXPECT_EQ(jsonToYaml(v),
            "m:\n"
            "    k: v\n"
            "    l:\n"
            "        - a\n"
            "        - b\n"
            "    e: []\n"
            "    o: {}\n"
            "s:\n"
            "    -   x: 1\n"
            "        \"y\":\n"
            "            - 2\n"
            "    -\n"
            "        - 3\n"
            "    - t\n"
            "\"n\": null\n");  // n is a YAML 1.1 boolean
  EXPECT_EQ(jsonToYaml(Json::array()), "[]\n");
  EXPECT_EQ(jsonToYaml(Json("x")), "x\n");
}

TEST(JsonToYaml, QuotesTextsThatWouldReadBackAsSomethingElse) {
  // The last five hold C1 controls and Unicode's line breaks (next line, line
  // and paragraph separator), which a reader refuses or takes for line breaks.
  const char* texts[] = {"",
                         "7",
                         "1.5",
                         "true",
                         "null",
                         "~",
                         "yes",
                         "No",
                         "on",
                         "y",
                         "0x1f",
                         "1e3",
                         "2024-01-02",
                         "- a",
                         "a: b",
                         "a #b",
                         "#c",
                         "&x",
                         "*x",
                         "!t",
                         "%p",
                         "@at",
                         "`tick",
                         "{x}",
                         "[x]",
                         "'q'",
                         "\"dq\"",
                         " lead",
                         "trail ",
                         "line\nbreak",
                         "tab\there",
                         "colon:",
                         "ü-umlaut",
                         "1_000",
                         "H:",
                         "?",
                         "...",
                         "... a",
                         "...\nb",
                         "\xEF\xBB\xBF"
                         "bom",
                         "p\xC2\x85q",
                         "p\xE2\x80\xA8q",
                         "p\xE2\x80\xA9q",
                         "\xC2\x85lead",
                         "c1\xC2\x88"
                         "control\xC2\x9F"};
  // Each text is tried as a value, as a key and as a whole document, because the place changes
  // what a reader makes of it: "..." ends a document only at the start of a line.
  for (const char* t : texts) {
    Json v = {{"k", t}};
    auto back = yamlToJson(jsonToYaml(v));
    ASSERT_TRUE(back.has_value()) << t;
    EXPECT_EQ(*back, v) << t << "\n" << jsonToYaml(v);
    // At column 0: as a key, and as a whole document.
    Json asKey = {{t, "v"}};
    auto keyBack = yamlToJson(jsonToYaml(asKey));
    ASSERT_TRUE(keyBack.has_value()) << t;
    EXPECT_EQ(*keyBack, asKey) << t << "\n" << jsonToYaml(asKey);
    auto docBack = yamlToJson(jsonToYaml(Json(t)));
    ASSERT_TRUE(docBack.has_value()) << t;
    EXPECT_EQ(*docBack, Json(t)) << t << "\n" << jsonToYaml(Json(t));
  }
  EXPECT_EQ(jsonToYaml(Json{{"k", "plain text"}}), "k: plain text\n");
  // The reader here takes a plain yes as text, so the round trips above would pass without quotes.
  // Only the exact output shows that it is quoted for YAML 1.1 readers.
  EXPECT_EQ(jsonToYaml(Json{{"k", "yes"}}), "k: \"yes\"\n");
}

TEST(JsonToYaml, KeysLongerThanAReaderTakesInOneLineReadBackTheSame) {
  // A reader takes a key in the "key: value" form only up to 1024 characters.
  const std::string a(1100, 'a');
  // These keys need the "? key" form, each with a different reason to be quoted or left plain. The
  // one of 1021 letters and three dots is exactly 1024 characters: it is written without quotes,
  // and is still over the writer's own limit of 1000 bytes.
  const std::string keys[] = {
      "..." + a,     a,         "\"" + a,     "yes" + a,
      "-" + a,       "a: " + a, a + "\n" + a, std::string(1021, 'b') + "...",
      "\xC2\x85" + a};
  for (const auto& k : keys) {
    // The values cover what can follow the colon: a scalar and an empty mapping on the same line,
    // a filled mapping and a filled list on the lines below.
    for (const Json& v : {Json("v"), Json{{"inner", 1}}, Json::array({1, 2}), Json::object()}) {
      // The second key shows that the long entry ends where it should and does not swallow its
      // neighbour.
      Json asKey = {{k, v}, {"after", "x"}};
      const std::string written = jsonToYaml(asKey);
      auto back = yamlToJson(written);
      ASSERT_TRUE(back.has_value()) << k.substr(0, 8) << "\n" << written.substr(0, 80);
      EXPECT_EQ(*back, asKey) << k.substr(0, 8) << "\n" << written.substr(0, 80);
      // Writing what was read must give the same text again, so the form chosen for a key depends
      // on the value alone.
      EXPECT_EQ(jsonToYaml(*back), written) << k.substr(0, 8);
      // The first key of a list item, written on the item's line.
      Json inList = Json::array({asKey, asKey});
      auto listBack = yamlToJson(jsonToYaml(inList));
      ASSERT_TRUE(listBack.has_value()) << k.substr(0, 8) << "\n" << jsonToYaml(inList);
      EXPECT_EQ(*listBack, inList) << k.substr(0, 8);
    }
  }
}

// A table that gives two fields one inspection key: the form keeps one entry
// (the later value in the first place), and the streamed text follows it.
struct Twice {
  std::string First = "one";
  std::vector<std::string> Between = {"x"};
  std::string Second = "two";
  static const fields::Table& Fields() {
    static const fields::Table t{
        "Twice",
        {fields::value<&Twice::First>("First", "k"), fields::value<&Twice::Between>("Between", "b"),
         fields::value<&Twice::Second>("Second", "k")}};
    return t;
  }
};

TEST(InspectionYamlItem, WritesWhatTheTreeWrites) {
  Twice t;
  // Text already in the string must survive, since the function appends.
  std::string out = "before\n";
  appendInspectionYamlItem(Twice::Fields(), &t, fields::Secrets::Include, out);
  EXPECT_EQ(out, "before\n" + jsonToYaml(Json::array({fields::encodeInspectionForm(t)})));
  // The literal text is checked too, as the comparison with the tree alone would also pass if both
  // ways made the same mistake.
  EXPECT_EQ(out, "before\n-   k: two\n    b:\n        - x\n");
}

// A text and a whole number are enough to provoke both kinds of mismatch below. The struct has no
// origin member, so decodeYamlRecords leaves out the code that fills one in.
struct Entry {
  std::string Name;
  std::int64_t Size = 0;
  static const fields::Table& Fields() {
    static const fields::Table t{
        "Entry",
        {fields::value<&Entry::Name>("Name", "name"), fields::value<&Entry::Size>("Size", "size")}};
    return t;
  }
};

TEST(YamlRecords, ReadsAListOrOneRecordAndFailsAsAWhole) {
  auto list = decodeYamlRecords<Entry>("- name: a\n- name: b\n  size: 2\n", "f.yaml");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].Size, 2);

  // A lone mapping is not a list, so it reaches the decoder whole and comes back as a list of one.
  auto one = decodeYamlRecords<Entry>("name: solo\n", "f.yaml");
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->front().Name, "solo");

  // An anchor in front of the list must not change the result, whether the list is handed over
  // item by item or in one piece.
  auto anchored = decodeYamlRecords<Entry>("&all [{name: a}, {name: b}]\n", "f.yaml");
  ASSERT_TRUE(anchored.has_value());
  EXPECT_EQ(anchored->size(), 2u);

  // An empty text is a null document, for which the item callback is never called, so the result
  // stays an empty list and is not an error.
  auto none = decodeYamlRecords<Entry>("", "f.yaml");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  struct Case {
    const char* yaml;
    const char* message;
  } failures[] = {
      {"- name: a\n- name: b\n  size: big\n",
       "file dbl/f.yaml: line 3, column 9: [1].size: expected a whole number, found text \"big\""},
      {"- name: [x]\n", "file dbl/f.yaml: line 1, column 9: [0].name: expected text, found a list"},
      {"name: a\nsize: {n: 1}\n",
       "file dbl/f.yaml: line 2, column 7: size: expected a whole number, found a mapping"},
      {"- 7\n", "file dbl/f.yaml: line 1, column 3: [0]: expected a mapping, found number 7"},
      {"just text\n",
       "file dbl/f.yaml: line 1, column 1: expected a list of records or one record"},
      {"- name: a\n- name: [b\n",
       "file dbl/f.yaml: line 3, column 1: invalid YAML: while parsing a flow sequence, did not "
       "find expected ',' or ']'"},
  };
  // A message is made of the file, the position, the path and the reason. The path is left out
  // when the document itself is at fault, as for "just text". In the first and last cases a valid
  // record comes before the bad one, and it is dropped with the rest.
  for (const auto& f : failures) {
    auto r = decodeYamlRecords<Entry>(f.yaml, "dbl/f.yaml");
    ASSERT_FALSE(r.has_value()) << f.yaml;
    EXPECT_EQ(r.error().message, f.message);
  }
}

TEST(YamlRecords, ReadsFilesAndNamesMissingOnes) {
  auto r = readYamlRecordsFile<Entry>("/nonexistent/dir/x.yaml");
  ASSERT_FALSE(r.has_value());
  // Only the path is looked for, since the rest of the message comes from reading the file and is
  // not fixed here.
  EXPECT_NE(r.error().message.find("/nonexistent/dir/x.yaml"), std::string::npos);
}

}  // namespace
}  // namespace ferroxctl
