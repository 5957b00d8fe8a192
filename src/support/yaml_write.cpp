#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "support/yaml_json.hpp"
#include "support/yaml_scalars.hpp"

// Writing YAML: from a JSON value (jsonToYaml), and a record's inspection form
// straight from its table (appendInspectionYamlItem). Reading: yaml_json.cpp.

namespace ferroxctl {
namespace {

using fields::Json;
using yaml::isOneOf;
using yaml::resolvePlainScalar;

bool allDecimalDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool needsQuotesSlow(const std::string& s) {
  if (s.empty()) return true;
  // Dates and plain numbers (identifiers such as "70000") are common and
  // settled without resolving the text.
  if (s.size() >= 10 && std::isdigit(static_cast<unsigned char>(s[0])) && s[4] == '-') return true;
  if (allDecimalDigits(s)) return true;
  if (!resolvePlainScalar(s).is_string()) return true;
  // Words and dates that YAML 1.1 readers take for other types.
  static const std::initializer_list<std::string_view> yaml11 = {
      "y",  "Y",  "yes", "Yes", "YES", "n",   "N",   "no", "No",
      "NO", "on", "On",  "ON",  "off", "Off", "OFF", "<<", "=",
  };
  if (isOneOf(s, yaml11)) return true;
  if (s.size() >= 10 && std::isdigit(static_cast<unsigned char>(s[0])) && s[4] == '-') return true;
  if (s.find('_') != std::string::npos &&
      (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '+' || s[0] == '.'))
    return true;
  const char first = s.front();
  if (std::string_view("-?:,[]{}#&*!|>'\"%@` \t").find(first) != std::string_view::npos)
    return true;
  // At the start of a line these would end the document or be taken for a
  // byte order mark.
  if (s.starts_with("...") || s.starts_with("\xEF\xBB\xBF")) return true;
  if (s.back() == ' ' || s.back() == '\t' || s.back() == ':') return true;
  if (s.find(": ") != std::string::npos || s.find(" #") != std::string::npos) return true;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Most texts written are names, addresses and words that start with a letter.
// No word or number a reader resolves to another type starts with a letter
// outside "nNtTfFyYoO", so for those only the characters inside and at the end
// can call for quotes, and one pass over them decides.
bool startsWithHarmlessLetter(unsigned char c) {
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  switch (c) {
    case 'n':
    case 'N':
    case 't':
    case 'T':
    case 'f':
    case 'F':
    case 'y':
    case 'Y':
    case 'o':
    case 'O':
      return false;
    default:
      return true;
  }
}

bool needsQuotes(const std::string& s) {
  if (s.empty() || !startsWithHarmlessLetter(static_cast<unsigned char>(s[0])))
    return needsQuotesSlow(s);
  const char last = s.back();
  if (last == ' ' || last == '\t' || last == ':') return true;
  // The bytes that can matter: controls, DEL, ':' and ' '; all others pass
  // with one look-up.
  static constexpr auto notable = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t[0x7f] = t[':'] = t[' '] = true;
    return t;
  }();
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!notable[c]) continue;
    if (c < 0x20 || c == 0x7f) return true;
    if (c == ':' && i + 1 < n && s[i + 1] == ' ') return true;
    if (c == ' ' && i + 1 < n && s[i + 1] == '#') return true;
  }
  return false;
}

// The C1 controls (U+0080 to U+009F, next line among them) and the line and
// paragraph separators (U+2028, U+2029) a YAML reader takes for line breaks
// or refuses: a text holding one is quoted, and inside the quotes they are
// written as escapes.
bool isUnicodeSpecialAt(const std::string& s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (b(i) == 0xC2) return i + 1 < s.size() && b(i + 1) >= 0x80 && b(i + 1) <= 0x9F;
  return b(i) == 0xE2 && i + 2 < s.size() && b(i + 1) == 0x80 &&
         (b(i + 2) == 0xA8 || b(i + 2) == 0xA9);
}

bool holdsUnicodeSpecial(const std::string& s) {
  for (std::size_t i = s.find_first_of("\xC2\xE2"); i != std::string::npos;
       i = s.find_first_of("\xC2\xE2", i + 1))
    if (isUnicodeSpecialAt(s, i)) return true;
  return false;
}

std::string escapeUnicodeSpecials(const std::string& quoted) {
  std::string out;
  out.reserve(quoted.size() + 8);
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (!isUnicodeSpecialAt(quoted, i)) {
      out += quoted[i];
      continue;
    }
    const unsigned char lead = static_cast<unsigned char>(quoted[i]);
    const unsigned code = lead == 0xC2              ? static_cast<unsigned char>(quoted[i + 1])
                          : quoted[i + 2] == '\xA8' ? 0x2028u
                                                    : 0x2029u;
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
    i += lead == 0xC2 ? 1 : 2;
  }
  return out;
}

// Printable ASCII other than '"' and '\\' stands in a JSON string as it is.
bool jsonVerbatim(const std::string& s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

void appendText(const std::string& s, std::string& out) {
  if (holdsUnicodeSpecial(s)) {
    out += escapeUnicodeSpecials(Json(s).dump(-1, ' ', false, Json::error_handler_t::replace));
  } else if (!needsQuotes(s)) {
    out += s;
  } else if (jsonVerbatim(s)) {
    out += '"';
    out += s;
    out += '"';
  } else {
    out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void appendScalar(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::string:
      return appendText(v.get_ref<const std::string&>(), out);
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      char buf[24];
      auto [end, ec] = v.is_number_unsigned()
                           ? std::to_chars(buf, buf + sizeof buf, v.get<std::uint64_t>())
                           : std::to_chars(buf, buf + sizeof buf, v.get<std::int64_t>());
      out.append(buf, end);
      return;
    }
    case Json::value_t::number_float: {
      double d = v.get<double>();
      if (std::isnan(d)) {
        out += ".nan";
        return;
      }
      if (std::isinf(d)) {
        out += d > 0 ? ".inf" : "-.inf";
        return;
      }
      break;
    }
    default:
      break;
  }
  out += v.dump();
}

// A leaf after "key: " or "- ": empty collections in flow form, else the scalar.
void appendLeaf(const Json& v, std::string& out) {
  if (v.is_object())
    out += "{}";
  else if (v.is_array())
    out += "[]";
  else
    appendScalar(v, out);
}

bool isCollection(const Json& v) { return (v.is_object() || v.is_array()) && !v.empty(); }

void writeValue(const Json& v, int indent, std::string& out);

// A reader takes a key in the "key: value" form only when it ends within 1024
// characters of its start; a longer one is written in the explicit form,
// "? key" and then ": value" on the next line. (Bytes are counted, which are
// never fewer than characters.)
constexpr std::size_t kLongestImplicitKey = 1000;

void writeMapping(const Json& v, int indent, bool firstInline, std::string& out) {
  bool first = true;
  std::string key;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!(first && firstInline)) out.append(indent, ' ');
    first = false;
    key.clear();
    appendText(it.key(), key);
    if (key.size() > kLongestImplicitKey) {
      out += "? ";
      out += key;
      out += '\n';
      out.append(indent, ' ');
    } else {
      out += key;
    }
    out += ':';
    if (isCollection(it.value())) {
      out += '\n';
      writeValue(it.value(), indent + 4, out);
    } else {
      out += ' ';
      appendLeaf(it.value(), out);
      out += '\n';
    }
  }
}

void writeSequence(const Json& v, int indent, std::string& out) {
  for (const auto& item : v) {
    out.append(indent, ' ');
    if (item.is_object() && !item.empty()) {
      out += "-   ";
      writeMapping(item, indent + 4, true, out);
    } else if (item.is_array() && !item.empty()) {
      out += "-\n";
      writeSequence(item, indent + 4, out);
    } else {
      out += "- ";
      appendLeaf(item, out);
      out += '\n';
    }
  }
}

void writeValue(const Json& v, int indent, std::string& out) {
  if (v.is_object() && !v.empty()) return writeMapping(v, indent, false, out);
  if (v.is_array() && !v.empty()) return writeSequence(v, indent, out);
  out.append(indent, ' ');
  appendLeaf(v, out);
  out += '\n';
}

// ---- the inspection form written from the record ----------------------------

// A mapping that repeats a key keeps one entry (the last value in the first
// place); such tables are written through the tree to keep that.
bool repeatsInspectKeys(const fields::Table& table) {
  const auto& fs = table.fields;
  for (std::size_t i = 0; i < fs.size(); ++i)
    for (std::size_t j = i + 1; j < fs.size(); ++j)
      if (fs[i].inspectKey == fs[j].inspectKey) return true;
  return false;
}

std::size_t writeRecord(const fields::Table& table, const void* object, fields::Secrets secrets,
                        int indent, bool firstInline, std::string& out);

// "key:" and the record below it, or "key: {}" for an empty one.
void writeRecordEntry(const std::string& key, const fields::Table& table, const void* object,
                      fields::Secrets secrets, int indent, std::string& out) {
  appendText(key, out);
  out += ':';
  const std::size_t mark = out.size();
  out += '\n';
  if (writeRecord(table, object, secrets, indent + 4, false, out) == 0) {
    out.resize(mark);
    out += " {}\n";
  }
}

// One sequence item holding a record: "-   " and its first entry, or "- {}".
void writeRecordItem(const fields::Table& table, const void* object, fields::Secrets secrets,
                     int indent, std::string& out) {
  out.append(indent, ' ');
  const std::size_t mark = out.size();
  out += "-   ";
  if (writeRecord(table, object, secrets, indent + 4, true, out) == 0) {
    out.resize(mark);
    out += "- {}\n";
  }
}

// The record's entries as writeMapping writes its inspection form; returns how
// many there were.
std::size_t writeRecord(const fields::Table& table, const void* object, fields::Secrets secrets,
                        int indent, bool firstInline, std::string& out) {
  using fields::Field;
  if (repeatsInspectKeys(table)) {
    Json form = fields::encodeInspectionForm(table, object, secrets);
    writeMapping(form, indent, firstInline, out);
    return form.size();
  }
  std::size_t written = 0;
  for (const Field& f : table.fields) {
    const void* v = f.of(object);
    if (f.kind != Field::Kind::Embedded && fields::leftOutOfForm(f, v, secrets)) continue;
    if (!(written == 0 && firstInline)) out.append(indent, ' ');
    ++written;
    switch (f.kind) {
      case Field::Kind::Embedded:
      case Field::Kind::Record:
        writeRecordEntry(f.inspectKey, *f.table(), v, secrets, indent, out);
        break;
      case Field::Kind::RecordList: {
        appendText(f.inspectKey, out);
        out += ':';
        const std::size_t n = f.listSize(v);
        if (n == 0) {
          out += " []\n";
          break;
        }
        out += '\n';
        for (std::size_t i = 0; i < n; ++i)
          writeRecordItem(*f.table(), f.listAt(const_cast<void*>(v), i), secrets, indent + 4, out);
        break;
      }
      case Field::Kind::Value: {
        appendText(f.inspectKey, out);
        out += ':';
        // Texts and lists of texts, most of a record, are written as the
        // tree would write them without building it.
        if (f.type == &fields::valueType<std::string>()) {
          out += ' ';
          appendText(*static_cast<const std::string*>(v), out);
          out += '\n';
          break;
        }
        if (f.type == &fields::valueType<std::vector<std::string>>()) {
          const auto& texts = *static_cast<const std::vector<std::string>*>(v);
          out += texts.empty() ? " []\n" : "\n";
          for (const std::string& text : texts) {
            out.append(indent + 4, ' ');
            out += "- ";
            appendText(text, out);
            out += '\n';
          }
          break;
        }
        Json value = f.type->encode(v);
        if (isCollection(value)) {
          out += '\n';
          writeValue(value, indent + 4, out);
        } else {
          out += ' ';
          appendLeaf(value, out);
          out += '\n';
        }
        break;
      }
    }
  }
  return written;
}

}  // namespace

void appendInspectionYamlItem(const fields::Table& table, const void* object,
                              fields::Secrets secrets, std::string& out) {
  writeRecordItem(table, object, secrets, 0, out);
}

std::string jsonToYaml(const fields::Json& value) {
  std::string out;
  writeValue(value, 0, out);
  return out;
}

void appendYaml(const fields::Json& value, std::string& out) { writeValue(value, 0, out); }

}  // namespace ferroxctl
