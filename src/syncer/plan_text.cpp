/*
 * Renders a list of planned changes as console text: a line of counts, then one line per change in
 * the order of the list. Each change line shows either its members or its changed fields, cut to a
 * fixed number of entries. Texts pass through oneLine or valueText on the way, so a control
 * character in a value can't break the line layout. Nothing is kept between calls.
 */
#include "syncer/plan_text.hpp"

#include <fmt/format.h>

#include <map>

#include "syncer/printing.hpp"
#include "syncer/record_view.hpp"

namespace ferroxctl::syncer {
namespace {

constexpr std::size_t kFieldsShown = 5;
constexpr std::size_t kMembersShown = 10;

std::string more(std::size_t hidden) {
  return hidden > 0 ? fmt::format(" … and {} more", hidden) : std::string();
}

// Null is tested before secrecy, so a secret field that was unset reads as (none) and only a value
// that exists is replaced by the hidden marker.
std::string shownValue(const nlohmann::json& value, bool secret) {
  if (value.is_null()) return "(none)";
  // A value hidden already (a plan read back) reads as one hidden here.
  return secret || value == kHiddenValue ? kHiddenValue : valueText(value);
}

std::string fieldChanges(const DiffAction& action, bool readBack) {
  if (!action.Changelog || action.Changelog->empty()) return {};
  std::string out;
  const Changelog& changes = *action.Changelog;
  for (std::size_t i = 0; i < changes.size() && i < kFieldsShown; ++i) {
    const Change& c = changes[i];
    std::string path;
    for (const auto& element : c.Path) path += (path.empty() ? "" : ".") + oneLine(element);
    // Without a record isSecretPath counts every path as secret, so a plan read back would show
    // nothing but hidden values if this test were not skipped.
    const bool secret = !readBack && isSecretPath(action.Data.get(), c.Path);
    out += fmt::format("{}{}: {} → {}", i ? ", " : "  ", path, shownValue(c.From, secret),
                       shownValue(c.To, secret));
  }
  // The sizes are unsigned, so the subtraction is guarded: 7 changes give 2 more, while 3 - 5
  // would wrap round to a huge number.
  return out + more(changes.size() > kFieldsShown ? changes.size() - kFieldsShown : 0);
}

// Additions come first and share one limit with the removals: 8 additions and 4 removals show all
// 8, then 2 removals, then "and 2 more".
std::string memberChanges(const DiffAction& action) {
  std::vector<std::string> names;
  if (action.MembersToAdd)
    for (const auto& m : *action.MembersToAdd) names.push_back("+" + oneLine(m));
  if (action.MembersToRemove)
    for (const auto& m : *action.MembersToRemove) names.push_back("-" + oneLine(m));
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kMembersShown; ++i)
    out += (i ? " " : "  ") + names[i];
  return out + more(names.size() > kMembersShown ? names.size() - kMembersShown : 0);
}

std::string changeLine(const DiffAction& action, bool readBack) {
  std::string line =
      fmt::format("  {:<14} {}", oneLine(action.Type), oneLine(action.TargetSystemResourceId));
  if (!action.Email.empty()) line += fmt::format(" ({})", oneLine(action.Email));
  if (action.Announced) line += " — announced, not executed";
  line += action.Type == DiffMemberUpdate ? memberChanges(action) : fieldChanges(action, readBack);
  return line + "\n";
}

std::string countsLine(const ResourceDataDiff& diff) {
  std::map<std::string, std::size_t> byType;
  std::size_t announced = 0, other = 0;
  for (const auto& action : diff) {
    // Announced is tested before the type, so an announced delete is not counted as one to delete.
    if (action->Announced) {
      ++announced;
    } else if (action->Type == DiffDelete || action->Type == DiffUpdate ||
               action->Type == DiffCreate || action->Type == DiffMemberUpdate) {
      ++byType[action->Type];
    } else {
      ++other;
    }
  }
  std::string line = fmt::format(
      "Plan: {} to delete, {} to update, {} to create, {} member updates", byType[DiffDelete],
      byType[DiffUpdate], byType[DiffCreate], byType[DiffMemberUpdate]);
  if (announced) line += fmt::format(", {} announced, not executed", announced);
  if (other) line += fmt::format(", {} of other types", other);
  return line + "\n";
}

}  // namespace

std::string planText(const ResourceDataDiff& diff, bool readBack) {
  if (diff.empty()) return {};
  std::string text = countsLine(diff);
  for (const auto& action : diff) text += changeLine(*action, readBack);
  return text;
}

}  // namespace ferroxctl::syncer
