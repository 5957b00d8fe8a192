#include "support/yaml_json.hpp"

#include <yaml.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "support/yaml_scalars.hpp"

// Reading YAML into JSON with libyaml's event parser. Writing: yaml_write.cpp.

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

using yaml::resolvePlainScalar;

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
      return sc.style == YAML_PLAIN_SCALAR_STYLE ? resolvePlainScalar(text) : Json(std::move(text));
    std::string_view t = tag;
    if (t == "tag:yaml.org,2002:int" || t == "tag:yaml.org,2002:float" ||
        t == "tag:yaml.org,2002:bool" || t == "tag:yaml.org,2002:null")
      return resolvePlainScalar(text);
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

}  // namespace ferroxctl
