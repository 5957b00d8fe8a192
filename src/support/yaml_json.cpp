#include "support/yaml_json.hpp"

#include <yaml.h>

#include <map>
#include <memory>

#include "support/yaml_scalars.hpp"

// Reading YAML into JSON with libyaml's event parser. Writing: yaml_write.cpp.

namespace ferroxctl {
namespace {

using fields::Json;

constexpr int kMaxDepth = 256;
// Values are bounded by the text's size except where aliases repeat them.
constexpr std::size_t kMaxAliasValues = 1'000'000;

using yaml::resolvePlainScalar;

YamlPosition positionOf(const yaml_mark_t& m) {
  return {static_cast<int>(m.line) + 1, static_cast<int>(m.column) + 1};
}

/// Reads the first document of a text from libyaml's events, building JSON.
/// With `target` set it also notes where the value at that path starts.
class Reader {
 public:
  Reader(std::string_view text, const fields::JsonPath* target = nullptr) : target_(target) {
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
        values_ += it->second.count;
        return it->second.value;
      }
      case YAML_SCALAR_EVENT: {
        ++values_;
        Json v = scalar();
        remember(event_.data.scalar.anchor, v, 1);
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
    std::size_t before = values_++;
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
    remember(anchor, out, values_ - before);
    return out;
  }

  std::expected<Json, YamlError> mapping(int depth) {
    std::string anchor = anchorOf(event_.data.mapping_start.anchor);
    std::size_t before = values_++;
    Json out = Json::object();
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
      out[key] = std::move(*v);
    }
    remember(anchor, out, values_ - before);
    return out;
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

  void remember(const yaml_char_t* anchor, const Json& v, std::size_t count) {
    if (anchor) remember(anchorOf(anchor), v, count);
  }
  void remember(const std::string& anchor, const Json& v, std::size_t count) {
    if (!anchor.empty()) anchors_[anchor] = {v, count};
  }

  struct Anchored {
    Json value;
    std::size_t count;
  };

  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool haveEvent_ = false;
  const fields::JsonPath* target_;
  std::optional<YamlPosition> found_;
  fields::JsonPath path_;
  const std::function<bool(Json&&)>* each_ = nullptr;
  std::map<std::string, Anchored> anchors_;
  std::size_t values_ = 0;
  std::size_t aliasValues_ = 0;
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
