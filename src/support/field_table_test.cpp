/*
 * Exercises the table-driven record operations on small sample records: decoding, the encoded
 * forms, printouts, validation, CSV cells, time text and the lookup of secret paths. The sample
 * types declare their fields once in static tables, and the tests compare exact output with what
 * those tables call for. Most tests run a list of cases through one loop and attach the input to
 * the failure text. Sample carries the bulk of the work, while Holder and Vault add nested records
 * with a flagged field.
 */
#include "support/field_table.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>

#include "support/field_rules.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl::fields {
namespace {

// A record of a later reader's kind, declared with a table of its own: a base,
// every value type, a nested list, a secret and a rule of the reader's own.
enum class Tint : int { NONE = 0, RED = 1, BLUE = 2 };
// Found by argument lookup when a table has a Tint field. The array is static because the returned
// span only points at it and must not outlive it.
std::span<const EnumName> enumNames(Tint) {
  static constexpr std::array<EnumName, 3> names{{{0, "NONE"}, {1, "RED"}, {2, "BLUE"}}};
  return names;
}

// Serves as the base of Sample and Holder. Its three rules are ordered so that an empty name
// reports `required` and not `min`.
struct Named {
  std::string Name;
  static const Table& Fields() {
    static const Table t{"Named", {value<&Named::Name>("Name", "name", "required,min=2,max=4")}};
    return t;
  }
};

// Element type of Sample's list. Weight defaults to 0, which the forms treat as empty, so a fresh
// item encodes as its code alone.
struct Item {
  std::string Code;
  std::int32_t Weight = 0;
  static const Table& Fields() {
    static const Table t{"Item",
                         {value<&Item::Code>("Code", "code", "required"),
                          value<&Item::Weight>("Weight", "weight", "oneof=1 2 3")}};
    return t;
  }
};

// Entry order matters here: encoded forms, printouts and CSV columns are all expected in table
// order, with the base's fields first.
struct Sample : Named {
  std::int64_t Count = 0;
  bool Flag = false;
  std::vector<std::string> Tags;
  Tint Color = Tint::NONE;
  TimePoint When;
  std::vector<Item> Items;
  std::string Token;
  std::string Host;
  std::string Plain;

  static const Table& Fields() {
    // Count is written even at 0, unlike the other empty fields. Plain gives no key, so the file
    // form uses "Plain" and the inspection form "plain". Host carries a rule made from a lambda,
    // which needs only a dot in the text.
    static const Table t{
        "Sample",
        {
            embed<Sample, Named>(),
            value<&Sample::Count>("Count", "count", "max=10", AlwaysWritten),
            value<&Sample::Flag>("Flag", "flag"),
            value<&Sample::Tags>("Tags", "tags", "min=1,unique,dive,printascii"),
            value<&Sample::Color>("Color", "color"),
            value<&Sample::When>("When", "when"),
            recordList<&Sample::Items>("Items", "items"),
            value<&Sample::Token>("Token", "token", "", Secret),
            value<&Sample::Host>("Host", "host")
                .rule("fqdn",
                      [](const Scalar& s) { return s.text.find('.') != std::string_view::npos; }),
            value<&Sample::Plain>("Plain"),
        }};
    return t;
  }
};

// A decoding failure is recorded but does not stop the caller, which then goes on with a partly
// filled record.
Sample decodeJson(const char* json) {
  Sample s;
  auto e = decode(Sample::Fields(), &s, Json::parse(json));
  EXPECT_FALSE(e.has_value()) << (e ? e->reason : "");
  return s;
}

// An exact key wins whether it comes before or after its variant: both orders of "name" and "NAME"
// give "exact". With two inexact spellings the later one counts, so "Name" then "NAME" gives
// "later". A null leaves a fresh record's field empty instead of failing.
TEST(FieldDecode, MatchesKeysWithoutRegardToCasePreferringExactOnes) {
  struct Case {
    const char* json;
    const char* name;
    std::int64_t count;
  } cases[] = {
      {R"({"name":"ab","count":3})", "ab", 3},
      {R"({"NAME":"ab","Count":3})", "ab", 3},
      {R"({"NAME":"case","name":"exact"})", "exact", 0},
      {R"({"name":"exact","NAME":"case"})", "exact", 0},
      {R"({"Name":"first","NAME":"later"})", "later", 0},
      {R"({"unknown":{"deep":[1]},"name":"ab"})", "ab", 0},
      {R"({"name":null,"count":null})", "", 0},
      {R"({"plain":"x","name":"ab"})", "ab", 0},
  };
  for (const auto& c : cases) {
    Sample s = decodeJson(c.json);
    EXPECT_EQ(s.Name, c.name) << c.json;
    EXPECT_EQ(s.Count, c.count) << c.json;
  }
  // The loop compares just Name and Count, so the field without a declared key is checked here:
  // "PLAIN" has to find the key "Plain".
  EXPECT_EQ(decodeJson(R"({"PLAIN":"x"})").Plain, "x");
}

TEST(FieldDecode, ReadsEveryValueType) {
  // The input mixes key spellings inside the nested list too, so matching without regard to case
  // must also hold below the top level.
  Sample s =
      decodeJson(R"({"flag":true,"tags":["a","b"],"color":2,"when":"2024-03-01T10:00:00+01:00",)"
                 R"("items":[{"code":"c1","weight":2},{"CODE":"c2"}],"token":"t"})");
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.Tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.Color, Tint::BLUE);
  // Times are normalised to UTC: 10:00 at offset +01:00 becomes 09:00Z.
  EXPECT_EQ(formatRfc3339(s.When), "2024-03-01T09:00:00Z");
  // Must be fatal, because the next lines index both items.
  ASSERT_EQ(s.Items.size(), 2u);
  EXPECT_EQ(s.Items[0].Weight, 2);
  EXPECT_EQ(s.Items[1].Code, "c2");
  EXPECT_EQ(s.Token, "t");
}

TEST(FieldDecode, RefusesValuesOfTheWrongShape) {
  // Paths run from the top down, so a bad weight in the second item reads "items[1].weight", and a
  // document that is no mapping has an empty path. 4294967296 is 2 to the power 32, one more than
  // 32 bits can hold, and must be refused instead of wrapping to 0.
  struct Case {
    const char* json;
    const char* path;
    const char* reason;
  } cases[] = {
      {R"({"count":"12"})", "count", R"(expected a whole number, found text "12")"},
      {R"({"count":1.5})", "count", "expected a whole number, found number 1.5"},
      {R"({"name":7})", "name", "expected text, found number 7"},
      {R"({"tags":{"a":1}})", "tags", "expected a list, found a mapping"},
      {R"({"tags":["a",{"b":1}]})", "tags[1]", "expected text, found a mapping"},
      {R"({"flag":"yes"})", "flag", R"(expected true or false, found text "yes")"},
      {R"({"color":4294967296})", "color", "number 4294967296 is too large"},
      {R"({"when":"yesterday"})", "when", R"(expected an RFC 3339 time, found text "yesterday")"},
      {R"({"items":[{"code":"a"},{"weight":"x"}]})", "items[1].weight",
       R"(expected a whole number, found text "x")"},
      {R"({"items":{"code":"a"}})", "items", "expected a list, found a mapping"},
      {R"(["not","a","mapping"])", "", "expected a mapping, found a list"},
  };
  for (const auto& c : cases) {
    Sample s;
    auto e = decode(Sample::Fields(), &s, Json::parse(c.json));
    ASSERT_TRUE(e.has_value()) << c.json;
    EXPECT_EQ(jsonPathText(e->path), c.path) << c.json;
    EXPECT_EQ(e->reason, c.reason) << c.json;
  }
}

TEST(FieldDecode, ListsDecodeAllOrNothing) {
  auto ok = decodeListAs<Item>(Json::parse(R"([{"code":"a"},{"code":"b"}])"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), 2u);
  // A lone object is accepted as a list of one, so a file holding one record needs no brackets.
  auto one = decodeListAs<Item>(Json::parse(R"({"code":"a"})"));
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->size(), 1u);
  auto bad = decodeListAs<Item>(Json::parse(R"([{"code":"a"},{"code":1}])"));
  ASSERT_FALSE(bad.has_value());
  // The record's decoder knows only "code"; the list decoder puts position 1 in front of it.
  EXPECT_EQ(jsonPathText(bad.error().path), "[1].code");
  EXPECT_FALSE(decodeListAs<Item>(Json::parse("7")).has_value());
}

TEST(FieldEncode, FormsFollowTheTable) {
  // Flag, When and Host stay empty on purpose. The file and inspection forms must drop them, while
  // the field tree and the printouts must show them.
  Sample s;
  s.Name = "ab";
  s.Tags = {"x"};
  s.Color = Tint::RED;
  s.Items = {{"c1", 0}};
  s.Token = "secret";
  s.Plain = "p";
  EXPECT_EQ(
      encodeFileForm(s).dump(),
      R"({"name":"ab","count":0,"tags":["x"],"color":1,"items":[{"code":"c1"}],"token":"secret","Plain":"p"})");
  // The token's key disappears together with its value, so the output gives no hint that one was
  // set.
  EXPECT_EQ(
      encodeFileForm(s, Secrets::Omit).dump(),
      R"({"name":"ab","count":0,"tags":["x"],"color":1,"items":[{"code":"c1"}],"Plain":"p"})");
  EXPECT_EQ(
      encodeInspectionForm(s).dump(),
      R"({"named":{"name":"ab"},"count":0,"tags":["x"],"color":1,"items":[{"code":"c1"}],"token":"secret","plain":"p"})");
  // The tree keeps enumerations as numbers and nests the base under its own name with its case
  // kept, where the inspection form lowers it to "named".
  EXPECT_EQ(fieldTree(Sample::Fields(), &s).dump(),
            R"({"Named":{"Name":"ab"},"Count":0,"Flag":false,"Tags":["x"],"Color":1,"When":"",)"
            R"("Items":[{"Code":"c1","Weight":0}],"Token":"secret","Host":"","Plain":"p"})");
  EXPECT_EQ(
      printLine(s, {.names = true, .secrets = Secrets::Omit}),
      "{Named:{Name:ab} Count:0 Flag:false Tags:[x] Color:RED When: Items:[{Code:c1 Weight:0}] "
      "Host: Plain:p}");
  // Without names, an unset field shows up only as a doubled blank: one after RED for When, one
  // after the token for Host.
  EXPECT_EQ(printLine(s, {.names = false}), "{{ab} 0 false [x] RED  [{c1 0}] secret  p}");
}

// Each line names the key as the input writes it and the offending value,
// then gives the validator's own text.
TEST(FieldRules, ReportTheFirstViolatedRuleOfEachField) {
  // Builds the expected line. `value` must arrive already quoted and escaped as it is printed,
  // while `path` starts with the record's type name and includes the base, as in
  // "Sample.Named.Name".
  auto lineFor = [](const std::string& key, const std::string& value, const std::string& path,
                    const std::string& field, const std::string& tag) {
    return fmt::format(
        "key {}, value {}: Key: '{}' Error:Field validation for '{}' failed on the '{}' tag", key,
        value, path, field, tag);
  };
  // An empty `expected` means the changed record is still valid. The four umlaut letters take
  // eight bytes in UTF-8 yet pass max=4, since length counts characters.
  struct Case {
    void (*change)(Sample&);
    std::string expected;
  } cases[] = {
      {[](Sample&) {}, ""},
      {[](Sample& s) { s.Name = ""; },
       lineFor("name", "\"\"", "Sample.Named.Name", "Name", "required")},
      {[](Sample& s) { s.Name = std::string("a"); },
       lineFor("name", "\"a\"", "Sample.Named.Name", "Name", "min")},  // not = "a": GCC 12 -O3
      {[](Sample& s) { s.Name = "äöüß"; }, ""},                        // characters, not bytes
      {[](Sample& s) { s.Name = "abcde"; },
       lineFor("name", "\"abcde\"", "Sample.Named.Name", "Name", "max")},
      {[](Sample& s) { s.Count = 11; }, lineFor("count", "\"11\"", "Sample.Count", "Count", "max")},
      {[](Sample& s) { s.Tags = {}; }, lineFor("tags", "\"[]\"", "Sample.Tags", "Tags", "min")},
      {[](Sample& s) {
         // Two equal tags break the rule on the list itself, so one line covers the whole field.
         s.Tags = {"a", "a"};
       },
       lineFor("tags", "\"[a a]\"", "Sample.Tags", "Tags", "unique")},
      {[](Sample& s) {
         // Rules after "dive" are checked per element, so both bad tags get a line of their own.
         // Tab and 0x7f lie just outside the printable range from 0x20 to 0x7e.
         s.Tags = {"a", "b\tc", "d\x7f"};
       },
       lineFor("tags[1]", "\"b\\tc\"", "Sample.Tags[1]", "Tags[1]", "printascii") + "\n" +
           lineFor("tags[2]", "\"d\\x7f\"", "Sample.Tags[2]", "Tags[2]", "printascii")},
      {[](Sample& s) {
         // Two fields of the same item fail, and both are reported, in table order.
         s.Items = {{"", 4}};
       },
       lineFor("items[0].code", "\"\"", "Sample.Items[0].Code", "Code", "required") + "\n" +
           lineFor("items[0].weight", "\"4\"", "Sample.Items[0].Weight", "Weight", "oneof")},
      {[](Sample& s) {
         s.Items = {{"c", 3}};
       },
       ""},
      {[](Sample& s) { s.Host = "localhost"; },
       lineFor("host", "\"localhost\"", "Sample.Host", "Host", "fqdn")},
  };
  // Each case starts from a record that meets the rules, so the one change made is the sole source
  // of the lines found.
  for (const auto& c : cases) {
    Sample s;
    s.Name = "ok";
    s.Tags = {"t"};
    s.Host = "a.example";
    c.change(s);
    EXPECT_EQ(joinLines(validate(s)), c.expected);
  }
}

// A secret's value is never shown, only its key; the violation keeps the path
// of its key so a reader can find the line.
TEST(FieldRules, ASecretsValueIsNeverShown) {
  struct Account {
    std::string User;
    std::string Password;
    static const Table& Fields() {
      static const Table t{"Account",
                           {value<&Account::User>("User", "user", "required"),
                            value<&Account::Password>("Password", "password", "min=8", Secret)}};
      return t;
    }
  };
  // The password has five characters where the rule asks for eight, so exactly one violation is
  // expected.
  Account a{"jdoe", "short"};
  auto found = violations(Account::Fields(), &a);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].secret);
  EXPECT_FALSE(found[0].value);
  EXPECT_EQ(found[0].keyPath, (JsonPath{std::string("password")}));
  EXPECT_EQ(describe(found[0]),
            "key password (secret, not shown): Key: 'Account.Password' Error:Field validation for "
            "'Password' failed on the 'min' tag");
  EXPECT_EQ(joinLines(validate(a)).find("short"), std::string::npos);
}

TEST(FieldRules, EmailFollowsTheHtmlSyntax) {
  // A domain needs no dot, so "a@b" passes, but its labels may not be empty: both ".." and a
  // trailing dot are refused. Quoted local parts and letters outside ASCII are refused as well.
  struct Case {
    const char* address;
    bool valid;
  } cases[] = {
      {"a@b", true},
      {"first.last+tag@sub.morna.example", true},
      {"o'neil@x-y.example", true},
      {"", false},
      {"@morna.example", false},
      {"a@", false},
      {"a b@morna.example", false},
      {"a@b@c", false},
      {"a@-b.example", false},
      {"a@b-.example", false},
      {"a@b..example", false},
      {"a@b.example.", false},
      {"ä@morna.example", false},
      {"\"quoted\"@morna.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rules::isEmailAddress(c.address), c.valid) << c.address;
  EXPECT_TRUE(rules::isEmailAddress("a@" + std::string(63, 'x') + ".example"));
  EXPECT_FALSE(rules::isEmailAddress("a@" + std::string(64, 'x') + ".example"));
}

TEST(FieldCsv, WritesTheFlattenedValueFieldsAndReadsThemBack) {
  // Items has no column because a list of records is not a value field, and Name comes first
  // because the base is flattened in place.
  EXPECT_EQ(csvHeader(Sample::Fields(), CsvNames::FieldNames),
            (std::vector<std::string>{"Name", "Count", "Flag", "Tags", "Color", "When", "Token",
                                      "Host", "Plain"}));
  auto header = csvHeader(Sample::Fields(), CsvNames::Keys);
  EXPECT_EQ(header, (std::vector<std::string>{"name", "count", "flag", "tags", "color", "when",
                                              "token", "host", "Plain"}));
  Sample s;
  s.Name = "ab";
  s.Count = -3;
  // The quotes inside the second tag show that a list cell is JSON text with its own escaping.
  // Quoting for the CSV file itself is not part of these cells.
  s.Tags = {"a", "b \"c\""};
  s.Color = Tint::BLUE;
  s.When = parseRfc3339("2024-01-02T03:04:05Z");
  auto row = csvRow(Sample::Fields(), &s);
  EXPECT_EQ(row, (std::vector<std::string>{"ab", "-3", "false", R"(["a","b \"c\""])", "BLUE",
                                           "2024-01-02T03:04:05Z", "", "", ""}));
  Sample back;
  auto columns = bindCsvHeader(Sample::Fields(), header);
  EXPECT_FALSE(readCsvRow(columns, header, &back, row).has_value());
  // Comparing field trees covers every field of the table at once. Items is empty on both sides,
  // so its absence from the row makes no difference.
  EXPECT_EQ(fieldTree(Sample::Fields(), &back), fieldTree(Sample::Fields(), &s));
}

TEST(FieldCsv, BindsColumnsByHeaderNameInAnyOrder) {
  // The blanks around "count", the upper case of "NAME" and the unknown "other" must not shift the
  // cells that follow them.
  std::vector<std::string> header{" count ", "other", "NAME", "color", "plain"};
  auto columns = bindCsvHeader(Sample::Fields(), header);
  Sample s;
  EXPECT_FALSE(readCsvRow(columns, header, &s, {"12", "ignored", "xy", "1", "p"}).has_value());
  EXPECT_EQ(s.Count, 12);
  EXPECT_EQ(s.Name, "xy");
  EXPECT_EQ(s.Color, Tint::RED);  // a number works as well as a name
  EXPECT_EQ(s.Plain, "p");
  // A row shorter than the header is allowed, so the one error here comes from the cell "12x". Its
  // path holds the trimmed header name.
  auto bad = readCsvRow(columns, header, &s, {"12x"});
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(jsonPathText(bad->path), "count");
  EXPECT_EQ(bad->reason, R"(expected a whole number, found "12x")");
  EXPECT_TRUE(readCsvRow(columns, header, &s, {"", "", "", "PURPLE"}).has_value());
}

TEST(Rfc3339, ParsesAndWritesTimes) {
  // Offsets can change the date: 00:30 at +01:00 falls on the day before, and 23:30 at -02:30 on
  // the day after. Trailing zeros of a fraction are dropped, so .120 is written as .12.
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"2024-01-02T03:04:05Z", "2024-01-02T03:04:05Z"},
      {"2024-01-02t03:04:05z", "2024-01-02T03:04:05Z"},
      {"2024-01-02T03:04:05.120Z", "2024-01-02T03:04:05.12Z"},
      {"2024-01-02T03:04:05.123456789Z", "2024-01-02T03:04:05.123456789Z"},
      {"2024-01-02T00:30:00+01:00", "2024-01-01T23:30:00Z"},
      {"2024-01-02T23:30:00-02:30", "2024-01-03T02:00:00Z"},
      {"2024-02-30T00:00:00Z", nullptr},
      {"2024-01-02 03:04:05Z", nullptr},
      {"2024-01-02T03:04:05", nullptr},
      {"2024-01-02T03:04:05+0100", nullptr},
      {"2024-01-02T03:04:05Zjunk", nullptr},
      {"2024-01-02", nullptr},
  };
  for (const auto& c : cases) {
    auto t = parseRfc3339(c.in);
    if (!c.out) {
      EXPECT_FALSE(t.has_value()) << c.in;
      continue;
    }
    ASSERT_TRUE(t.has_value()) << c.in;
    EXPECT_EQ(formatRfc3339(*t), c.out) << c.in;
  }
  EXPECT_EQ(formatRfc3339(std::nullopt), "");
}

}  // namespace
}  // namespace ferroxctl::fields

namespace ferroxctl::fields {
namespace {

// Pin is the flagged field that the path tests look for below other records.
struct Vault {
  std::string Pin;
  std::string Label;
  static const Table& Fields() {
    static const Table t{
        "Vault",
        {value<&Vault::Pin>("Pin", "pin", "", Secret), value<&Vault::Label>("Label", "label")}};
    return t;
  }
};

// Reaches Vault both as a single record and through a list, so the flag has to be found along
// either route.
struct Holder : Named {
  Vault Box;
  std::vector<Vault> Boxes;
  static const Table& Fields() {
    static const Table t{"Holder",
                         {embed<Holder, Named>(), record<&Holder::Box>("Box", "box"),
                          recordList<&Holder::Boxes>("Boxes", "boxes")}};
    return t;
  }
};

// Reports and printouts hide a change's values by these answers, so a field
// flagged in any table, at any depth, is hidden without naming it anywhere else.
TEST(SecretPath, FollowsTheTablesToTheFlaggedFields) {
  using Path = std::vector<std::string>;
  // The table is held by reference because Table cannot be copied. A list position in the path is
  // optional: "Boxes", "1", "Pin" and "Boxes", "Pin" give the same answer. "Box" alone is not
  // secret although it contains a secret field, and "Pin" alone names nothing at Holder's top
  // level.
  const struct {
    const Table& table;
    Path path;
    bool secret;
  } cases[] = {
      {Sample::Fields(), {"Token"}, true},
      {Sample::Fields(), {"Host"}, false},
      {Sample::Fields(), {"Named", "Name"}, false},
      {Holder::Fields(), {"Box", "Pin"}, true},
      {Holder::Fields(), {"Box", "Label"}, false},
      {Holder::Fields(), {"Boxes", "1", "Pin"}, true},
      {Holder::Fields(), {"Boxes", "Pin"}, true},
      {Holder::Fields(), {"Boxes", "1", "Label"}, false},
      {Holder::Fields(), {"Pin"}, false},
      {Holder::Fields(), {"Box"}, false},
      {Holder::Fields(), {}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Gives a failing case a readable label such as "Holder.Boxes.1.Pin".
    for (const auto& p : c.path) shown += fmt::format(".{}", p);
    EXPECT_EQ(isSecretPath(c.table, c.path), c.secret) << c.table.name << shown;
  }
}

}  // namespace
}  // namespace ferroxctl::fields
