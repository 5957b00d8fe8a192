/*
 * Renders planned changes as one-line console text, from the outside in: actionText calls
 * changelogText, which calls changeText for each change, which prints both of its values through
 * valueText. The record is passed down so that changeText can ask isSecretPath whether to hide the
 * values. An action without Data passes a null record, so each non-null value in its changelog
 * prints as hidden.
 */
#include "syncer/printing.hpp"

#include <fmt/format.h>

#include "support/console.hpp"
#include "syncer/record_view.hpp"

namespace ferroxctl::syncer {
namespace {

// An optional never set gives <nil>, while one holding an empty list gives [], so the two stay
// distinct in the output.
template <typename T>
std::string optionalText(const std::optional<T>& v, std::string (*render)(const T&)) {
  return v ? render(*v) : "<nil>";
}

}  // namespace

std::string oneLine(std::string_view s) { return escapeControlCharacters(s); }

std::string valueText(const nlohmann::json& value) {
  if (value.is_null()) return "<nil>";
  // Appended piece by piece: `"literal" + std::string` inserts at the front,
  // which GCC 12 at -O3 takes for an overlapping copy (-Wrestrict).
  if (value.is_string()) {
    std::string out = "\"";
    out += oneLine(value.get_ref<const std::string&>());
    out += '"';
    return out;
  }
  if (value.is_array()) {
    std::string out = "[";
    for (size_t i = 0; i < value.size(); ++i) {
      if (i) out += ' ';
      // Nested lists recurse: the JSON ["a",["b",1]] becomes ["a" ["b" 1]].
      out += valueText(value[i]);
    }
    out += ']';
    return out;
  }
  return oneLine(value.dump());
}

std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += oneLine(items[i]);
  }
  out += ']';
  return out;
}

std::string changeText(const Change& change, const ResourceData* record) {
  std::string path;
  for (size_t i = 0; i < change.Path.size(); ++i) {
    if (i) path += '.';
    path += oneLine(change.Path[i]);
  }
  const bool secret = isSecretPath(record, change.Path);
  // Null is shown even for a secret field, so setting one reads <nil> -> <hidden>: the operator
  // sees that it was set, but not to what.
  auto shown = [secret](const nlohmann::json& v) {
    return secret && !v.is_null() ? std::string("<hidden>") : valueText(v);
  };
  return fmt::format("{} {}: {} -> {}", oneLine(change.Type), path, shown(change.From),
                     shown(change.To));
}

std::string changelogText(const Changelog& changelog, const ResourceData* record) {
  std::string out = "[";
  for (size_t i = 0; i < changelog.size(); ++i) {
    if (i) out += ", ";
    out += changeText(changelog[i], record);
  }
  out += ']';
  return out;
}

std::string actionText(const DiffAction& action, bool withNames) {
  const std::string values[] = {
      oneLine(action.Type),
      oneLine(action.TargetSystemResourceId),
      oneLine(action.Email),
      action.Data ? referenceOf(*action.Data) : "<nil>",
      action.Changelog ? changelogText(*action.Changelog, action.Data.get()) : "<nil>",
      optionalText(action.MembersToAdd, &listText),
      optionalText(action.MembersToRemove, &listText),
      oneLine(action.Msg),
      oneLine(action.ExecutionResult),
  };
  // Parallel to `values`: a field added to one needs its counterpart at the same position in the
  // other, because the loop indexes both but is bounded by `values` alone.
  static const char* const names[] = {
      "Type",         "TargetSystemResourceId", "Email", "Data",           "Changelog",
      "MembersToAdd", "MembersToRemove",        "Msg",   "ExecutionResult"};
  std::string out = "{";
  for (size_t i = 0; i < std::size(values); ++i) {
    if (i) out += " ";
    if (withNames) out += fmt::format("{}:", names[i]);
    out += values[i];
  }
  return out + "}";
}

}  // namespace ferroxctl::syncer
