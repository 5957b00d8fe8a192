#include "syncer/printing.hpp"

#include <fmt/format.h>

#include "support/console.hpp"
#include "syncer/record_view.hpp"

namespace ferroxctl::syncer {
namespace {

template <typename T>
std::string optionalText(const std::optional<T>& v, std::string (*render)(const T&)) {
  return v ? render(*v) : "<nil>";
}

}  // namespace

std::string oneLine(std::string_view s) { return escapeControlCharacters(s); }

std::string valueText(const nlohmann::json& value) {
  if (value.is_null()) return "<nil>";
  if (value.is_string()) return "\"" + oneLine(value.get_ref<const std::string&>()) + "\"";
  if (value.is_array()) {
    std::string out = "[";
    for (size_t i = 0; i < value.size(); ++i) out += (i ? " " : "") + valueText(value[i]);
    return out + "]";
  }
  return oneLine(value.dump());
}

std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + oneLine(items[i]);
  return out + "]";
}

std::string changeText(const Change& change) {
  std::string path;
  for (size_t i = 0; i < change.Path.size(); ++i) path += (i ? "." : "") + oneLine(change.Path[i]);
  const bool secret = isSecretPath(change.Path);
  auto shown = [secret](const nlohmann::json& v) {
    return secret && !v.is_null() ? std::string("<hidden>") : valueText(v);
  };
  return fmt::format("{} {}: {} -> {}", oneLine(change.Type), path, shown(change.From),
                     shown(change.To));
}

std::string changelogText(const Changelog& changelog) {
  std::string out = "[";
  for (size_t i = 0; i < changelog.size(); ++i) out += (i ? ", " : "") + changeText(changelog[i]);
  return out + "]";
}

std::string actionText(const DiffAction& action, bool withNames) {
  const std::string values[] = {
      oneLine(action.Type),
      oneLine(action.TargetSystemResourceId),
      oneLine(action.Email),
      action.Data ? referenceOf(*action.Data) : "<nil>",
      optionalText(action.Changelog, &changelogText),
      optionalText(action.MembersToAdd, &listText),
      optionalText(action.MembersToRemove, &listText),
      oneLine(action.Msg),
      oneLine(action.ExecutionResult),
  };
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
