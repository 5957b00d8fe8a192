/*
 * Turns the compact rule texts of field tables into Rule entries and tests values against them.
 * While a table is being built, parseRules splits the text and checkRules compares the result with
 * the field's type; a mistake found by either stops the program. Later, holds takes the address of
 * a field's value, answers list rules from the element count or the encoded elements, and hands
 * scalars to holdsScalar. These evaluators report nothing about a malformed rule, so they depend
 * on the parsing step having run first.
 */
#include "support/field_rules.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ferroxctl::fields {

namespace {

[[noreturn]] void badTable(std::string_view what) {
  // The precision argument is needed because a string_view need not end in a null character.
  std::fprintf(stderr, "field table: %.*s\n", int(what.size()), what.data());
  std::abort();
}

bool knownRule(std::string_view tag) {
  for (std::string_view k :
       {"required", "email", "printascii", "ascii", "unique", "oneof", "min", "max"})
    if (tag == k) return true;
  return false;
}

// The whole text has to be the number: "12x" stops before the end and gives no value, as do empty
// text and a number beyond 64 bits.
std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "äöüß" counts as 4
// although it takes 8 bytes.
std::size_t codePoints(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

void parseRules(std::string_view text, std::vector<Rule>& field, std::vector<Rule>& elements) {
  std::vector<Rule>* target = &field;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    // A trailing comma leaves empty text and ends the loop, while an empty item in the middle, as
    // in "min=1,,unique", goes on to knownRule and stops the program.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item == "dive") {
      if (target == &elements) badTable("dive given twice");
      target = &elements;
      continue;
    }
    auto eq = item.find('=');
    Rule r{std::string(item.substr(0, eq)),
           eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1)),
           {}};
    if (!knownRule(r.tag)) badTable(item);
    if ((r.tag == "min" || r.tag == "max") && !number(r.param)) badTable(item);
    target->push_back(std::move(r));
  }
}

namespace detail {

void checkRules(const Field& f) {
  // A record list has no value type, so the kind is tested before type is looked at.
  const bool list = f.kind == Field::Kind::RecordList || (f.type && f.type->isList);
  for (const Rule& r : f.rules) {
    if (r.custom) continue;
    bool fits = list
                    ? (r.tag == "required" || r.tag == "unique" || r.tag == "min" || r.tag == "max")
                    : r.tag != "unique";
    if (!fits) badTable(f.name + ": rule " + r.tag + " does not fit the field's type");
  }
  if (!f.elementRules.empty() && !(f.kind == Field::Kind::Value && f.type->isList))
    badTable(f.name + ": dive needs a list of values");
  for (const Rule& r : f.elementRules)
    if (r.tag == "unique") badTable(f.name + ": unique applies to the list, not its elements");
}

}  // namespace detail

namespace rules {

namespace {

bool labelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool localChar(char c) {
  // strchr also finds the terminating null of its string, so without the test for 0 a null
  // character would count as allowed.
  return labelChar(c) || (c != 0 && std::strchr(".!#$%&'*+/=?^_`{|}~-", c) != nullptr);
}

// Bounds are inclusive: with max=10, 10 holds and 11 does not. The caller decides what n is: a
// number, a character count or an element count.
bool lengthWithin(std::int64_t n, const Rule& r) {
  auto bound = number(r.param).value_or(0);
  return r.tag == "min" ? n >= bound : n <= bound;
}

}  // namespace

bool isEmailAddress(std::string_view s) {
  auto at = s.find('@');
  // Splitting at the first at sign is enough: a second one lands in the domain, where no label may
  // contain it.
  if (at == 0 || at == std::string_view::npos) return false;
  for (char c : s.substr(0, at))
    if (!localChar(c)) return false;
  std::string_view domain = s.substr(at + 1);
  if (domain.empty()) return false;
  while (true) {
    // Each pass takes one label. "b..example" gives an empty second label and "b.example." an
    // empty last one, and both are refused before front() and back() would read an empty view.
    auto dot = domain.find('.');
    std::string_view label = domain.substr(0, dot);
    if (label.empty() || label.size() > 63 || !labelChar(label.front()) || !labelChar(label.back()))
      return false;
    for (char c : label)
      if (!labelChar(c) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    domain = domain.substr(dot + 1);
  }
}

bool holdsScalar(const Rule& r, const Scalar& s) {
  if (r.custom) return r.custom(s);
  const bool text = s.kind == Scalar::Kind::Text;
  if (r.tag == "required") {
    if (s.kind == Scalar::Kind::Time) return s.set;
    // Zero counts as missing, so a false flag or an enumeration at 0 fails "required".
    return text ? !s.text.empty() : s.number != 0;
  }
  if (r.tag == "email") return text && isEmailAddress(s.text);
  if (r.tag == "printascii") {
    if (!text) return false;
    for (unsigned char c : s.text)
      if (c < 0x20 || c > 0x7e) return false;
    return true;
  }
  if (r.tag == "ascii") {
    if (!text) return false;
    for (unsigned char c : s.text)
      if (c >= 0x80) return false;
    return true;
  }
  if (r.tag == "oneof") {
    std::string_view words = r.param;
    while (!words.empty()) {
      auto blank = words.find(' ');
      std::string_view w = words.substr(0, blank);
      words = blank == std::string_view::npos ? std::string_view{} : words.substr(blank + 1);
      // Repeated blanks give empty words, which are skipped; an empty text therefore matches no
      // word.
      if (w.empty()) continue;
      if (text ? s.text == w : number(w) == s.number) return true;
    }
    return false;
  }
  if (r.tag == "min" || r.tag == "max") {
    if (text) return lengthWithin(static_cast<std::int64_t>(codePoints(s.text)), r);
    return lengthWithin(s.number, r);
  }
  return false;
}

bool holds(const Rule& r, const Field& f, const void* value) {
  if (r.custom && f.kind == Field::Kind::Value && !f.type->isList)
    return r.custom(f.type->scalar(value));
  std::optional<std::size_t> size;
  if (f.kind == Field::Kind::RecordList) size = f.listSize(value);
  if (f.kind == Field::Kind::Value && f.type->isList) size = f.type->size(value);
  // No size means the value is not a list: nested records pass here, and plain values go on as
  // scalars.
  if (!size) {
    if (f.kind != Field::Kind::Value) return true;
    return holdsScalar(r, f.type->scalar(value));
  }
  if (r.tag == "required") return *size > 0;
  if (r.tag == "min" || r.tag == "max") return lengthWithin(static_cast<std::int64_t>(*size), r);
  if (r.tag == "unique") {
    // Comparing encoded elements lets one loop serve records and scalars alike. Each element is
    // compared with the earlier ones, so the cost grows with the square of the list's length.
    std::vector<Json> seen;
    for (std::size_t i = 0; i < *size; ++i) {
      Json e = f.kind == Field::Kind::RecordList
                   ? fieldTree(*f.table(), f.listAt(const_cast<void*>(value), i))
                   : f.type->element->encode(f.type->at(value, i));
      for (const Json& s : seen)
        if (s == e) return false;
      seen.push_back(std::move(e));
    }
    return true;
  }
  return true;
}

}  // namespace rules
}  // namespace ferroxctl::fields
