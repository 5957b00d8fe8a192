/*
 * Turns a JSON value into block-style YAML by walking it recursively and appending to one output
 * string. Filled objects and arrays each have their own writer, while everything else becomes a
 * one-line scalar. Keys and texts share one test that decides whether they may stand plain or must
 * be double-quoted.
 */
#include "syncer/yaml_text.hpp"

#include <string_view>

#include <fmt/format.h>
#include <re2/re2.h>

namespace ferroxctl::syncer {
namespace {

// Plain texts that a YAML 1.1 or 1.2 reader would resolve to another type.
bool resolvesToNonText(std::string_view s) {
  // Compiled once, on first use. It covers words, numbers such as 1e3 or 0x1F, and dates with
  // anything after them.
  static const RE2 special(
      "(?i)(~|null|true|false|yes|no|y|n|on|off|[-+]?\\.inf|\\.nan|<<|=)"
      "|[-+]?(\\.[0-9]+|[0-9][0-9_]*(\\.[0-9_]*)?)([eE][-+]?[0-9]+)?"
      "|0x[0-9a-fA-F_]+|0o?[0-7_]+|0b[01_]+|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\\.[0-9_]*)?"
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}.*");
  // The whole text has to match, so "123" is caught while "123 Main" may stay plain.
  return RE2::FullMatch(re2::StringPiece(s.data(), s.size()), special);
}

bool isPlainSafe(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  // These characters start a YAML construct when they come first, though some, such as '-' and
  // '@', are harmless later on.
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(s.front()) != std::string_view::npos) return false;
  for (unsigned char c : s) {
    // Leaving ':' and '#' out of the accepted set gets "a: b" and "a #b" quoted. Bytes from 0x80
    // up pass, so UTF-8 text stays plain.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view(" _./@+-(),").find(char(c)) != std::string_view::npos ||
                    c >= 0x80;
    if (!ok) return false;
  }
  return !resolvesToNonText(s);
}

std::string doubleQuoted(std::string_view s) {
  std::string out = "\"";
  // The bytes are read as unsigned because a signed char would make UTF-8 bytes negative, and the
  // test for control characters would then escape them.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

template <typename Json>
std::string scalar(const Json& v) {
  if (v.is_null()) return "null";
  if (v.is_string()) {
    const auto& s = v.template get_ref<const std::string&>();
    return isPlainSafe(s) ? s : doubleQuoted(s);
  }
  // The writers send only values that isBlock turns down to this function, so a collection
  // arriving here is empty.
  if (v.is_array()) return "[]";
  if (v.is_object()) return "{}";
  return v.dump();
}

template <typename Json>
bool isBlock(const Json& v) {
  return (v.is_array() || v.is_object()) && !v.empty();
}

// emitMapping and emit call each other. The declaration must come first, since argument-dependent
// lookup would not search this namespace.
template <typename Json>
void emit(const Json& v, int indent, std::string& out);

template <typename Json>
void emitMapping(const Json& v, int indent, bool firstInline, std::string& out) {
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    // In a sequence the first key follows the "- " already written, so it gets no indentation. The
    // later keys do, and line up beneath it.
    if (!(first && firstInline)) out.append(indent, ' ');
    first = false;
    const std::string& key = it.key();
    out += isPlainSafe(key) ? key : doubleQuoted(key);
    out += ":";
    const Json& child = it.value();
    if (!isBlock(child)) {
      out += " " + scalar(child) + "\n";
    } else {
      out += "\n";
      // Sequences stay at the key's indentation, mappings go one level in.
      emit(child, child.is_array() ? indent : indent + 2, out);
    }
  }
}

template <typename Json>
void emitSequence(const Json& v, int indent, std::string& out) {
  for (const Json& item : v) {
    out.append(indent, ' ');
    out += "-";
    if (!isBlock(item)) {
      out += " " + scalar(item) + "\n";
    } else if (item.is_object()) {
      out += " ";
      // Two more columns equal the width of "- ": an item at column 2 puts its keys at column 4.
      emitMapping(item, indent + 2, true, out);
    } else {
      // A sequence within a sequence starts on its own line, so [[1]] becomes "-" followed by "  -
      // 1".
      out += "\n";
      emitSequence(item, indent + 2, out);
    }
  }
}

template <typename Json>
void emit(const Json& v, int indent, std::string& out) {
  // Only a scalar or empty collection at the root takes this branch, because emitMapping passes on
  // filled children alone.
  if (!isBlock(v)) {
    out.append(indent, ' ');
    out += scalar(v) + "\n";
  } else if (v.is_object()) {
    emitMapping(v, indent, false, out);
  } else {
    emitSequence(v, indent, out);
  }
}

}  // namespace

std::string toYamlText(const nlohmann::json& value) {
  std::string out;
  emit(value, 0, out);
  return out;
}

std::string toYamlText(const nlohmann::ordered_json& value) {
  std::string out;
  emit(value, 0, out);
  return out;
}

}  // namespace ferroxctl::syncer
