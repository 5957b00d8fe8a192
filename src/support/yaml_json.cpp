#include "support/yaml_json.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include <yaml-cpp/yaml.h>

namespace ferroxctl {
namespace {

using fields::Json;

constexpr int kMaxDepth = 256;
constexpr std::size_t kMaxValues = 50'000'000;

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

YamlPosition positionOf(const YAML::Mark& m) { return {m.line + 1, m.column + 1}; }

struct Converter {
  std::size_t values = 0;

  std::expected<Json, YamlError> convert(const YAML::Node& n, int depth) {
    if (depth > kMaxDepth) return refuse(n, "the document nests too deeply");
    if (++values > kMaxValues) return refuse(n, "the document expands to too many values");
    switch (n.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null: return Json(nullptr);
      case YAML::NodeType::Scalar: return scalar(n);
      case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : n) {
          auto v = convert(item, depth + 1);
          if (!v) return v;
          out.push_back(std::move(*v));
        }
        return out;
      }
      case YAML::NodeType::Map: {
        Json out = Json::object();
        for (const auto& kv : n) {
          if (!kv.first.IsScalar()) return refuse(kv.first, "a mapping key must be a scalar");
          auto v = convert(kv.second, depth + 1);
          if (!v) return v;
          out[kv.first.Scalar()] = std::move(*v);
        }
        return out;
      }
    }
    return Json(nullptr);
  }

  static Json scalar(const YAML::Node& n) {
    const std::string& tag = n.Tag();
    if (tag == "?") return resolvePlain(n.Scalar());
    if (tag == "!" || tag == "tag:yaml.org,2002:str") return n.Scalar();
    if (tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float" ||
        tag == "tag:yaml.org,2002:bool" || tag == "tag:yaml.org,2002:null")
      return resolvePlain(n.Scalar());
    return n.Scalar();
  }

  static std::unexpected<YamlError> refuse(const YAML::Node& n, std::string why) {
    return std::unexpected(YamlError{std::move(why), positionOf(n.Mark())});
  }
};

// ---- writing ----------------------------------------------------------------

bool needsQuotes(const std::string& s) {
  if (s.empty()) return true;
  if (!resolvePlain(s).is_string()) return true;
  // Words and dates that YAML 1.1 readers take for other types.
  static const std::initializer_list<std::string_view> yaml11 = {
      "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO",
      "on", "On", "ON", "off", "Off", "OFF", "<<", "=",
  };
  if (isOneOf(s, yaml11)) return true;
  if (s.size() >= 10 && std::isdigit(static_cast<unsigned char>(s[0])) && s[4] == '-') return true;
  if (s.find('_') != std::string::npos && (std::isdigit(static_cast<unsigned char>(s[0])) ||
                                           s[0] == '-' || s[0] == '+' || s[0] == '.'))
    return true;
  const char first = s.front();
  if (std::string_view("-?:,[]{}#&*!|>'\"%@` \t").find(first) != std::string_view::npos) return true;
  if (s.back() == ' ' || s.back() == '\t' || s.back() == ':') return true;
  if (s.find(": ") != std::string::npos || s.find(" #") != std::string::npos) return true;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string scalarText(const Json& v) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return needsQuotes(s) ? v.dump(-1, ' ', false, Json::error_handler_t::replace) : s;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isnan(d)) return ".nan";
    if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
  }
  return v.dump();
}

bool isCollection(const Json& v) { return (v.is_object() || v.is_array()) && !v.empty(); }

void writeValue(const Json& v, int indent, std::string& out);

void writeMapping(const Json& v, int indent, bool firstInline, std::string& out) {
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!(first && firstInline)) out.append(indent, ' ');
    first = false;
    out += scalarText(Json(it.key()));
    out += ':';
    if (isCollection(it.value())) {
      out += '\n';
      writeValue(it.value(), indent + 4, out);
    } else {
      out += ' ';
      out += it.value().is_object() ? "{}" : it.value().is_array() ? "[]" : scalarText(it.value());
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
      out += item.is_object() ? "{}" : item.is_array() ? "[]" : scalarText(item);
      out += '\n';
    }
  }
}

void writeValue(const Json& v, int indent, std::string& out) {
  if (v.is_object() && !v.empty()) return writeMapping(v, indent, false, out);
  if (v.is_array() && !v.empty()) return writeSequence(v, indent, out);
  out.append(indent, ' ');
  out += v.is_object() ? "{}" : v.is_array() ? "[]" : scalarText(v);
  out += '\n';
}

}  // namespace

std::expected<fields::Json, YamlError> yamlToJson(std::string_view text) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    std::optional<YamlPosition> where;
    if (!e.mark.is_null()) where = positionOf(e.mark);
    return std::unexpected(YamlError{e.msg, where});
  }
  Converter c;
  return c.convert(root, 0);
}

std::optional<YamlPosition> yamlPositionOf(std::string_view text, const fields::JsonPath& path) {
  YAML::Node node;
  try {
    node = YAML::Load(std::string(text));
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
  for (const auto& step : path) {
    // yaml-cpp's assignment writes into the referenced node; reset() rebinds.
    YAML::Node next;
    bool found = false;
    if (const auto* key = std::get_if<std::string>(&step)) {
      if (!node.IsMap()) return std::nullopt;
      for (const auto& kv : node)
        if (kv.first.IsScalar() && kv.first.Scalar() == *key) {
          next.reset(kv.second);
          found = true;
        }
    } else {
      std::size_t i = std::get<std::size_t>(step);
      if (!node.IsSequence() || i >= node.size()) return std::nullopt;
      std::size_t k = 0;
      for (const auto& item : node)
        if (k++ == i) {
          next.reset(item);
          found = true;
          break;
        }
    }
    if (!found) return std::nullopt;
    node.reset(next);
  }
  if (node.Mark().is_null()) return std::nullopt;
  return positionOf(node.Mark());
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

}  // namespace ferroxctl
