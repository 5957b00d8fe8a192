/*
 * Turns directory entries into LDIF text and back, and measures how deep a name lies in the tree.
 * Writing picks plain or base64 form line by line, so that a value cannot break the line
 * structure. Reading works in two passes: the text is first reduced to logical lines with their
 * original line numbers, then a single open/closed flag groups those lines into entries.
 */
#include "manager/ldif.hpp"

#include "manager/directory.hpp"
#include "support/base64.hpp"

namespace ferroxctl {
namespace {

// A leading blank would be lost on reading, because parseLdif skips blanks after the colon, and a
// line feed would cut the value in two. With `utf8` set, bytes above 0x7f pass; the other
// conditions stay. The empty value must return first, since front() and back() need a character.
bool isSafeString(std::string_view value, bool utf8 = false) {
  if (value.empty()) return true;
  char first = value.front();
  if (first == ' ' || first == ':' || first == '<') return false;
  if (value.back() == ' ') return false;
  for (unsigned char c : value)
    if (c == 0 || c == '\n' || c == '\r' || (c > 0x7f && !utf8)) return false;
  return true;
}

void appendLine(std::string& out, std::string_view name, std::string_view value,
                bool utf8 = false) {
  out += name;
  if (isSafeString(value, utf8)) {
    out += ": ";
    out += value;
  } else {
    out += ":: ";
    out += base64Encode(value);
  }
  out += '\n';
}

}  // namespace

std::string ldifRecord(const LdapEntry& entry) {
  std::string out;
  // A name stays readable (and findable by a line-oriented tool such as the
  // sandbox's loader) in UTF-8, which slapadd takes as it is.
  appendLine(out, "dn", entry.dn, true);
  // An attribute without values writes no line, so it is absent when the record is read back.
  for (const auto& attribute : entry.attributes)
    for (const auto& value : attribute.values) appendLine(out, attribute.name, value);
  out += '\n';
  return out;
}

namespace {

// The logical lines of LDIF text: folded lines joined, comments left out,
// each with the number of the line it began on; an empty one ends a record.
std::vector<std::pair<std::string, std::size_t>> logicalLines(std::string_view text) {
  std::vector<std::pair<std::string, std::size_t>> lines;
  std::size_t number = 0;
  bool inComment = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    ++number;
    // The CR goes before the tests below, so a line holding just "\r\n" counts as empty and ends a
    // record.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // One blank marks the fold and is removed; further blanks belong to the value. "dn: CN=long,"
    // followed by " dc=ad" becomes "dn: CN=long,dc=ad". After a comment the fold continues the
    // comment and is dropped with it.
    if (!line.empty() && line.front() == ' ') {
      if (!inComment && !lines.empty() && !lines.back().first.empty())
        lines.back().first += line.substr(1);
      continue;
    }
    inComment = !line.empty() && line.front() == '#';
    if (!inComment) lines.emplace_back(std::string(line), number);
  }
  return lines;
}

// Names are compared exactly, including case. `name` is moved only after the search has found no
// match.
void addValue(LdapEntry& entry, std::string name, std::string value) {
  for (auto& attribute : entry.attributes)
    if (attribute.name == name) return attribute.values.push_back(std::move(value));
  entry.attributes.push_back({std::move(name), {std::move(value)}});
}

}  // namespace

Result<std::vector<LdapEntry>> parseLdif(std::string_view text) {
  std::vector<LdapEntry> entries;
  // True while the last entry still takes attribute lines. An entry is stored as soon as its "dn"
  // line is read, so the last record needs no blank line after it.
  bool open = false;
  for (const auto& [line, number] : logicalLines(text)) {
    if (line.empty()) {
      open = false;
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
      return fail("LDIF line {}: no \"name: value\"", number);
    std::string name = line.substr(0, colon), value;
    // The first colon ends the name, so "cn: a:b" keeps "a:b" as its value; a second colon
    // directly behind it marks base64.
    if (colon + 1 < line.size() && line[colon + 1] == ':') {
      std::size_t from = line.find_first_not_of(' ', colon + 2);
      auto bytes = base64Decode(from == std::string::npos ? "" : line.substr(from));
      if (!bytes) return fail("LDIF line {}: the value of {} is not base64", number, name);
      value = std::move(*bytes);
    } else {
      std::size_t from = line.find_first_not_of(' ', colon + 1);
      value = from == std::string::npos ? "" : line.substr(from);
    }
    if (!open) {
      if (name != "dn") return fail("LDIF line {}: a record begins with \"dn:\"", number);
      entries.push_back({std::move(value), {}});
      open = true;
    } else {
      addValue(entries.back(), std::move(name), std::move(value));
    }
  }
  return entries;
}

std::size_t dnDepth(std::string_view dn) {
  if (dn.empty()) return 0;
  std::size_t depth = 1;
  for (std::size_t i = 0; i < dn.size(); ++i) {
    // Skipping the character after a backslash handles both escapes: in "CN=a\,b" the comma is
    // passed over, while in "CN=a\\,OU=People" the second backslash is, and the comma counts.
    if (dn[i] == '\\')
      ++i;
    else if (dn[i] == ',')
      ++depth;
  }
  return depth;
}

}  // namespace ferroxctl
