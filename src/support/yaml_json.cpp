#include "support/yaml_json.hpp"

#include <yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

namespace ferroxctl {
namespace {

using fields::Json;

constexpr int kMaxDepth = 256;
// Values are bounded by the text's size except where aliases repeat them.
// Aliases are charged both by the values they repeat and by what those weigh
// in memory (a node's own size plus its texts), so that neither many small
// values nor a few long texts repeated can blow up: what all aliases add may
// not pass a small multiple of the text's own size (with a floor, so that a
// short file may still share a block many times).
constexpr std::size_t kMaxAliasValues = 1'000'000;
constexpr std::size_t kNodeWeight = sizeof(fields::Json);
constexpr std::size_t kAliasWeightFloor = std::size_t(4) << 20;
constexpr std::size_t kAliasWeightPerTextByte = 10;
// Mappings longer than this find repeated keys through an index instead of
// searching their entries.
constexpr std::size_t kIndexedKeys = 16;

bool isOneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}

bool allDigits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                         : (c >= '0' && c < char('0' + base));
    if (!ok) return false;
  }
  return true;
}

std::optional<Json> integer(std::string_view s, int base) {
  bool negative = false;
  std::string_view digits = s;
  if (base == 10 && !digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!allDigits(digits, base)) return std::nullopt;
  std::uint64_t u = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return Json(std::strtod(std::string(s).c_str(), nullptr));  // too large: keep as a float
  }
  if (!negative) return Json(u);
  if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1)
    return Json(static_cast<std::int64_t>(0 - u));
  return Json(-static_cast<double>(u));
}

bool isFloat(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

/// The YAML 1.2 core schema's reading of a plain scalar.
Json resolvePlain(const std::string& s) {
  if (isOneOf(s, {"", "~", "null", "Null", "NULL"})) return nullptr;
  if (isOneOf(s, {"true", "True", "TRUE"})) return true;
  if (isOneOf(s, {"false", "False", "FALSE"})) return false;
  std::string_view v = s;
  if (auto n = integer(v, 10)) return *n;
  if (v.starts_with("0x")) {
    if (auto n = integer(v.substr(2), 16)) return *n;
  }
  if (v.starts_with("0o")) {
    if (auto n = integer(v.substr(2), 8)) return *n;
  }
  if (isFloat(v)) return std::strtod(s.c_str(), nullptr);
  if (isOneOf(s, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"}))
    return std::numeric_limits<double>::infinity();
  if (isOneOf(s, {"-.inf", "-.Inf", "-.INF"})) return -std::numeric_limits<double>::infinity();
  if (isOneOf(s, {".nan", ".NaN", ".NAN"})) return std::numeric_limits<double>::quiet_NaN();
  return s;
}

YamlPosition positionOf(const yaml_mark_t& m) {
  return {static_cast<int>(m.line) + 1, static_cast<int>(m.column) + 1};
}

/// The line and column of byte `offset` of `text`, columns counted in
/// characters as the parser counts them.
YamlPosition positionAt(std::string_view text, std::size_t offset) {
  YamlPosition p{1, 1};
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++p.line;
      p.column = 1;
    } else if ((c & 0xc0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

/// Reads the first document of a text from libyaml's events, building JSON.
/// With `target` set it also notes where the value at that path starts.
class Reader {
 public:
  Reader(std::string_view text, const fields::JsonPath* target = nullptr)
      : text_(text),
        target_(target),
        maxAliasWeight_(std::max(kAliasWeightFloor, text.size() * kAliasWeightPerTextByte)) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~Reader() {
    if (haveEvent_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  /// The document; with `each` set, the elements of a top-level sequence are
  /// handed to it one by one instead (and the result is null).
  std::expected<Json, YamlError> document(const std::function<bool(Json&&)>* each = nullptr) {
    each_ = each;
    if (!next()) return fault();
    while (event_.type == YAML_STREAM_START_EVENT || event_.type == YAML_DOCUMENT_START_EVENT)
      if (!next()) return fault();
    if (event_.type == YAML_STREAM_END_EVENT) return Json(nullptr);
    if (event_.type == YAML_DOCUMENT_END_EVENT) return Json(nullptr);
    return node(0, true);
  }

  std::optional<YamlPosition> found() const { return found_; }

 private:
  bool next() {
    if (haveEvent_) yaml_event_delete(&event_);
    haveEvent_ = yaml_parser_parse(&parser_, &event_) != 0;
    return haveEvent_;
  }

  std::unexpected<YamlError> fault() {
    std::string message = parser_.problem ? parser_.problem : "unreadable text";
    if (parser_.context) message = std::string(parser_.context) + ", " + message;
    // The reader (encoding, forbidden characters) gives only the byte offset.
    if (parser_.error == YAML_READER_ERROR) {
      YamlPosition p = positionAt(text_, parser_.problem_offset);
      // The offset is that of the bad trailing byte; the character starts before it.
      if (std::string_view(parser_.problem) == "invalid trailing UTF-8 octet" && p.column > 1)
        --p.column;
      return std::unexpected(YamlError{message, p});
    }
    return std::unexpected(YamlError{message, positionOf(parser_.problem_mark)});
  }

  std::unexpected<YamlError> refuse(std::string why) {
    return std::unexpected(YamlError{std::move(why), positionOf(event_.start_mark)});
  }

  // Converts the node starting at the current event; leaves its last event current.
  std::expected<Json, YamlError> node(int depth, bool top = false) {
    if (depth > kMaxDepth) return refuse("the document nests too deeply");
    if (target_ && !found_ && path_ == *target_) found_ = positionOf(event_.start_mark);
    switch (event_.type) {
      case YAML_ALIAS_EVENT: {
        auto it = anchors_.find(reinterpret_cast<const char*>(event_.data.alias.anchor));
        if (it == anchors_.end()) return refuse("unknown alias");
        if ((aliasValues_ += it->second.count) > kMaxAliasValues)
          return refuse("the document's aliases expand to too many values");
        if ((aliasWeight_ += it->second.weight) > maxAliasWeight_)
          return refuse("the document's aliases expand to too much data");
        values_ += it->second.count;
        weight_ += it->second.weight;
        return it->second.value;
      }
      case YAML_SCALAR_EVENT: {
        const std::size_t weight = kNodeWeight + event_.data.scalar.length;
        ++values_;
        weight_ += weight;
        Json v = scalar();
        remember(event_.data.scalar.anchor, v, {1, weight});
        return v;
      }
      case YAML_SEQUENCE_START_EVENT:
        return sequence(depth, top);
      case YAML_MAPPING_START_EVENT:
        return mapping(depth);
      default:
        return refuse("unexpected YAML event");
    }
  }

  std::expected<Json, YamlError> sequence(int depth, bool top) {
    std::string anchor = anchorOf(event_.data.sequence_start.anchor);
    const Cost before = start();
    const bool streaming = top && each_ && anchor.empty();
    Json out = Json::array();
    for (std::size_t i = 0;; ++i) {
      if (!next()) return fault();
      if (event_.type == YAML_SEQUENCE_END_EVENT) break;
      path_.emplace_back(i);
      auto v = node(depth + 1);
      path_.pop_back();
      if (!v) return v;
      if (streaming) {
        if (!(*each_)(std::move(*v))) return Json(nullptr);
      } else {
        out.push_back(std::move(*v));
      }
    }
    if (streaming) return Json(nullptr);
    remember(anchor, out, since(before));
    return out;
  }

  std::expected<Json, YamlError> mapping(int depth) {
    std::string anchor = anchorOf(event_.data.mapping_start.anchor);
    const Cost before = start();
    Json out = Json::object();
    KeyIndex index;
    while (true) {
      if (!next()) return fault();
      if (event_.type == YAML_MAPPING_END_EVENT) break;
      std::string key;
      if (event_.type == YAML_SCALAR_EVENT) {
        key.assign(reinterpret_cast<const char*>(event_.data.scalar.value),
                   event_.data.scalar.length);
      } else if (event_.type == YAML_ALIAS_EVENT) {
        auto it = anchors_.find(reinterpret_cast<const char*>(event_.data.alias.anchor));
        if (it == anchors_.end() || !it->second.value.is_string())
          return refuse("a mapping key must be a scalar");
        key = it->second.value.get<std::string>();
      } else {
        return refuse("a mapping key must be a scalar");
      }
      if (!next()) return fault();
      path_.emplace_back(key);
      auto v = node(depth + 1);
      path_.pop_back();
      if (!v) return v;
      weight_ += key.size();
      insert(out, index, std::move(key), std::move(*v));
    }
    remember(anchor, out, since(before));
    return out;
  }

  using KeyIndex = std::unordered_map<std::string, std::size_t>;

  // out[key] = value (a repeated key keeps its first place and takes the last
  // value), without searching the whole mapping for each key.
  static void insert(Json& out, KeyIndex& index, std::string&& key, Json&& value) {
    auto& entries = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    if (entries.size() < kIndexedKeys) {
      for (auto& entry : entries)
        if (entry.first == key) {
          entry.second = std::move(value);
          return;
        }
    } else {
      if (index.empty())
        for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);
      if (auto it = index.find(key); it != index.end()) {
        entries[it->second].second = std::move(value);
        return;
      }
      index.emplace(key, entries.size());
    }
    entries.emplace_back(std::move(key), std::move(value));
  }

  Json scalar() const {
    const auto& sc = event_.data.scalar;
    std::string text(reinterpret_cast<const char*>(sc.value), sc.length);
    const char* tag = reinterpret_cast<const char*>(sc.tag);
    if (!tag)
      return sc.style == YAML_PLAIN_SCALAR_STYLE ? resolvePlain(text) : Json(std::move(text));
    std::string_view t = tag;
    if (t == "tag:yaml.org,2002:int" || t == "tag:yaml.org,2002:float" ||
        t == "tag:yaml.org,2002:bool" || t == "tag:yaml.org,2002:null")
      return resolvePlain(text);
    return text;
  }

  static std::string anchorOf(const yaml_char_t* a) {
    return a ? std::string(reinterpret_cast<const char*>(a)) : std::string();
  }

  // What a value holds: its values in all and their weight in bytes.
  struct Cost {
    std::size_t count;
    std::size_t weight;
  };

  // Counts a collection's own node and marks where its content starts.
  Cost start() {
    Cost before{values_++, weight_};
    weight_ += kNodeWeight;
    return before;
  }
  Cost since(Cost before) const { return {values_ - before.count, weight_ - before.weight}; }

  void remember(const yaml_char_t* anchor, const Json& v, Cost cost) {
    if (anchor) remember(anchorOf(anchor), v, cost);
  }
  void remember(const std::string& anchor, const Json& v, Cost cost) {
    if (!anchor.empty()) anchors_[anchor] = {v, cost.count, cost.weight};
  }

  struct Anchored {
    Json value;
    std::size_t count;
    std::size_t weight;
  };

  std::string_view text_;
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool haveEvent_ = false;
  const fields::JsonPath* target_;
  std::optional<YamlPosition> found_;
  fields::JsonPath path_;
  const std::function<bool(Json&&)>* each_ = nullptr;
  std::map<std::string, Anchored> anchors_;
  std::size_t values_ = 0;
  std::size_t weight_ = 0;
  std::size_t aliasValues_ = 0;
  std::size_t aliasWeight_ = 0;
  std::size_t maxAliasWeight_;
};

}  // namespace

namespace {

// ---- writing ----------------------------------------------------------------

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
  if (!resolvePlain(s).is_string()) return true;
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
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == ':' && i + 1 < n && s[i + 1] == ' ') return true;
    if (c == ' ' && i + 1 < n && s[i + 1] == '#') return true;
  }
  return false;
}

// Printable ASCII other than '"' and '\\' stands in a JSON string as it is.
bool jsonVerbatim(const std::string& s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

void appendText(const std::string& s, std::string& out) {
  if (!needsQuotes(s)) {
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

void writeMapping(const Json& v, int indent, bool firstInline, std::string& out) {
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!(first && firstInline)) out.append(indent, ' ');
    first = false;
    appendText(it.key(), out);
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

std::expected<fields::Json, YamlError> yamlToJson(std::string_view text) {
  Reader r(text);
  return r.document();
}

std::expected<void, YamlError> forEachYamlItem(std::string_view text,
                                               const std::function<bool(fields::Json&&)>& item,
                                               bool& wasList) {
  Reader r(text);
  wasList = false;
  std::function<bool(fields::Json &&)> each = [&](fields::Json&& v) {
    wasList = true;
    return item(std::move(v));
  };
  auto doc = r.document(&each);
  if (!doc) return std::unexpected(doc.error());
  if (!wasList && !doc->is_null()) item(std::move(*doc));
  return {};
}

std::optional<YamlPosition> yamlPositionOf(std::string_view text, const fields::JsonPath& path) {
  Reader r(text, &path);
  (void)r.document();
  return r.found();
}

std::optional<YamlPosition> invalidUtf8Position(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned c = p[i];
    std::size_t len = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xe  ? 3
                      : (c >> 3) == 0x1e ? 4
                                         : 0;
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xc0) == 0x80;
    if (ok && len > 1) {
      std::uint32_t cp = c & (0x7f >> len);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3f);
      static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kSmallest[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    }
    if (!ok) return positionAt(text, i);
    i += len;
  }
  return std::nullopt;
}

std::string jsonPathText(const fields::JsonPath& path) {
  std::string out;
  for (const auto& step : path) {
    if (const auto* key = std::get_if<std::string>(&step)) {
      if (!out.empty()) out += '.';
      out += *key;
    } else {
      out += '[' + std::to_string(std::get<std::size_t>(step)) + ']';
    }
  }
  return out;
}

std::string jsonToYaml(const fields::Json& value) {
  std::string out;
  writeValue(value, 0, out);
  return out;
}

void appendYaml(const fields::Json& value, std::string& out) { writeValue(value, 0, out); }

}  // namespace ferroxctl
