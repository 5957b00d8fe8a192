/*
 * Reads a JSON plan back into the syncer's own actions and sums up a rehearsal from such lists:
 * what failed, the exit status, and whether a second run would still change something. The
 * document's frame is checked strictly and a bad one is refused with a message, while missing or
 * mistyped fields inside a change are read as empty.
 */
#include "commands/rehearse/rehearsal_report.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "support/console.hpp"
#include "syncer/plan_text.hpp"
#include "syncer/report_json.hpp"

namespace ferroxctl::rehearse {
namespace {

using nlohmann::json;

// A missing key and a value that is not text both give the empty string, so callers can't tell
// them apart.
std::string textOf(const json& change, const char* key) {
  auto it = change.find(key);
  return it != change.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// No list and an empty list stay distinct: an absent key gives nullopt, "[]" an empty vector.
// Items that are not text are skipped.
std::optional<std::vector<std::string>> namesOf(const json& change, const char* key) {
  auto it = change.find(key);
  if (it == change.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& n : *it)
    if (n.is_string()) names.push_back(n.get<std::string>());
  return names;
}

// As with the names, an absent changelog gives nullopt and not an empty log. Items that are not
// objects are passed over.
std::optional<syncer::Changelog> changelogOf(const json& change) {
  auto it = change.find("Changelog");
  if (it == change.end() || !it->is_array()) return std::nullopt;
  syncer::Changelog log;
  for (const auto& c : *it) {
    if (!c.is_object()) continue;
    syncer::Change one;
    one.Type = textOf(c, "type");
    // Path parts that are not text are kept as their JSON form, so the index 0 becomes "0".
    if (auto path = c.find("path"); path != c.end() && path->is_array())
      for (const auto& p : *path)
        one.Path.push_back(p.is_string() ? p.get<std::string>() : p.dump());
    // A missing "from" or "to" becomes JSON null. The object check above matters here, because
    // value() throws on anything else.
    one.From = c.value("from", json());
    one.To = c.value("to", json());
    log.push_back(std::move(one));
  }
  return log;
}

}  // namespace

Result<syncer::ResourceDataDiff> planOfJson(std::string_view text) {
  // The last argument turns exceptions off: bad input comes back as a discarded value, which the
  // next line tests.
  auto doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("the JSON plan is not JSON");
  // A plan without a version reads as version 0.
  if (doc.value("formatVersion", 0) != syncer::kPlanFormatVersion)
    return fail("the JSON plan has format version {}, not {}", doc.value("formatVersion", 0),
                syncer::kPlanFormatVersion);
  auto changes = doc.find("changes");
  if (changes == doc.end() || !changes->is_array()) return fail("the JSON plan has no changes");
  syncer::ResourceDataDiff diff;
  for (const auto& c : *changes) {
    // One malformed change refuses the whole plan, so a plan is never returned with a change
    // silently left out.
    if (!c.is_object()) return fail("a change of the JSON plan is not an object");
    auto action = std::make_shared<syncer::DiffAction>();
    action->Type = textOf(c, "Type");
    action->TargetSystemResourceId = textOf(c, "TargetSystemResourceId");
    action->Email = textOf(c, "Email");
    action->Changelog = changelogOf(c);
    action->MembersToAdd = namesOf(c, "MembersToAdd");
    action->MembersToRemove = namesOf(c, "MembersToRemove");
    action->ExecutionResult = textOf(c, "ExecutionResult");
    action->Msg = textOf(c, "Msg");
    diff.push_back(std::move(action));
  }
  return diff;
}

bool anyFailed(const syncer::ResourceDataDiff& executed) {
  for (const auto& a : executed)
    if (a->ExecutionResult == syncer::ExecutionError) return true;
  return false;
}

// One line per failed action, in the order of the list: type, id, the address in brackets when
// there is one, then the reason.
std::string failuresText(const syncer::ResourceDataDiff& executed) {
  std::string lines;
  for (const auto& a : executed) {
    if (a->ExecutionResult != syncer::ExecutionError) continue;
    lines += fmt::format("  {} {}", escapeControlCharacters(a->Type),
                         escapeControlCharacters(a->TargetSystemResourceId));
    if (!a->Email.empty()) lines += fmt::format(" ({})", escapeControlCharacters(a->Email));
    // A view into the action's message, trimmed without a copy. Cutting the trailing breaks and
    // spaces keeps the reason on the same line as its end, and a message made only of them counts
    // as no reason given.
    std::string_view why = a->Msg;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.remove_suffix(1);
    lines += ": " + escapeControlCharacters(why.empty() ? "no reason given" : why) + "\n";
  }
  return lines.empty() ? "What failed: nothing\n" : "What failed:\n" + lines;
}

// A stop or a failure outranks everything and gives 1. Otherwise a plan with three changes gives 2
// when the detailed code was asked for and 0 when not; an empty plan gives 0 either way.
int rehearsalStatus(const syncer::ResourceDataDiff& plan, const syncer::ResourceDataDiff& executed,
                    bool stopped, bool detailedExitCode) {
  if (stopped || anyFailed(executed)) return 1;
  return detailedExitCode && !plan.empty() ? 2 : 0;
}

// `second` is the plan made after the first run, so an empty one means that nothing was left to
// do.
std::string secondRunText(const syncer::ResourceDataDiff& second) {
  if (second.empty()) return "The second run: converges\n";
  return "The second run would still make these changes:\n" + syncer::planText(second, true);
}

}  // namespace ferroxctl::rehearse
