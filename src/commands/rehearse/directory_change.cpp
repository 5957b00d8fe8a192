/*
 * Compares two copies of a directory and writes the difference as indented text under a line of
 * counts. Entries are paired by lower-cased name. A pair is turned into sets of values per
 * attribute and compared value by value, while an added entry is listed straight from its
 * attributes. Both ways go through EntryLines, which cuts long entries and masks secrets.
 */
#include "commands/rehearse/directory_change.hpp"

#include <fmt/format.h>

#include <map>
#include <set>

#include "commands/snapshot/institution_snapshot.hpp"
#include "manager/directory.hpp"
#include "support/console.hpp"
#include "support/text.hpp"

namespace ferroxctl::rehearse {
namespace {

// An attribute's values by its lower-case name, with the name as written.
struct Values {
  std::string name;
  // A set, so neither the order of values nor a repeated value counts as a change.
  std::set<std::string> values;
};
using Attributes = std::map<std::string, Values>;

Attributes attributesOf(const LdapEntry& entry) {
  Attributes out;
  for (const auto& a : entry.attributes) {
    // An attribute that appears twice, even in different letter case, is merged into one slot that
    // keeps the first spelling.
    auto& slot = out[lowerAscii(a.name)];
    if (slot.name.empty()) slot.name = a.name;
    slot.values.insert(a.values.begin(), a.values.end());
  }
  return out;
}

// Masking happens only on output. The comparison uses the real values, so a changed password still
// shows, as a "-" and a "+" line that both read <hidden>.
std::string shown(const std::string& attribute, const std::string& value) {
  return snapshot::isSecretAttribute(attribute) ? "<hidden>" : escapeControlCharacters(value);
}

// The lines of one entry, at most `limit` of them, and how many were left out.
class EntryLines {
 public:
  // With a limit of 2 and five values, two lines are kept and the text ends with "… and 3 more".
  explicit EntryLines(std::size_t limit) : limit_(limit) {}
  void add(std::string_view sign, const std::string& attribute, const std::string& value) {
    if (lines_.size() < limit_)
      lines_.push_back(fmt::format("    {}{}: {}\n", sign, attribute, shown(attribute, value)));
    else
      ++hidden_;
  }
  std::string text() const {
    std::string out;
    for (const auto& l : lines_) out += l;
    if (hidden_) out += fmt::format("    … and {} more\n", hidden_);
    return out;
  }
  bool empty() const { return lines_.empty() && hidden_ == 0; }

 private:
  std::size_t limit_;
  std::vector<std::string> lines_;
  std::size_t hidden_ = 0;
};

std::string changedLines(const Attributes& before, const Attributes& after, std::size_t limit) {
  EntryLines lines(limit);
  // The names from both sides in sorted order, so attributes that were dropped and those that are
  // new each get their turn.
  std::set<std::string> names;
  for (const auto& [key, v] : before) names.insert(key);
  for (const auto& [key, v] : after) names.insert(key);
  // Stands in for an attribute missing on one side: all values of the other side then count as
  // added or removed.
  static const Values none;
  for (const auto& key : names) {
    auto b = before.find(key), a = after.find(key);
    const Values& was = b == before.end() ? none : b->second;
    const Values& is = a == after.end() ? none : a->second;
    const std::string& name = is.name.empty() ? was.name : is.name;
    // Removed and added lines share one limit, removed ones first for each attribute. With a limit
    // of 12, an attribute that lost 15 values shows none of its new ones, only their part in the
    // count.
    for (const auto& v : was.values)
      if (!is.values.contains(v)) lines.add("- ", name, v);
    for (const auto& v : is.values)
      if (!was.values.contains(v)) lines.add("+ ", name, v);
  }
  return lines.text();
}

std::string allLines(const LdapEntry& entry, std::size_t limit) {
  EntryLines lines(limit);
  for (const auto& a : entry.attributes)
    for (const auto& v : a.values) lines.add("", a.name, v);
  return lines.text();
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

std::string directoryChangeText(const std::vector<LdapEntry>& before,
                                const std::vector<LdapEntry>& after, std::size_t valuesShown) {
  // Holds pointers into `before`, which must stay unchanged during the call. If two entries share
  // a name, the first one is compared.
  std::map<std::string, const LdapEntry*> was;
  for (const auto& e : before) was.emplace(lowerAscii(e.dn), &e);
  std::string body;
  std::size_t added = 0, removed = 0, changed = 0;
  std::set<std::string> seen;
  for (const auto& e : after) {
    const std::string key = lowerAscii(e.dn);
    seen.insert(key);
    auto old = was.find(key);
    if (old == was.end()) {
      ++added;
      body += "  + " + escapeControlCharacters(e.dn) + "\n" + allLines(e, valuesShown);
      continue;
    }
    std::string lines = changedLines(attributesOf(*old->second), attributesOf(e), valuesShown);
    // No lines means that the values are the same, so the entry is neither listed nor counted.
    if (lines.empty()) continue;
    ++changed;
    body += "  ~ " + escapeControlCharacters(e.dn) + "\n" + lines;
  }
  // Walks `before` itself and not the map, so removed entries keep their original order.
  for (const auto& e : before) {
    if (seen.contains(lowerAscii(e.dn))) continue;
    ++removed;
    body += "  - " + escapeControlCharacters(e.dn) + "\n";
  }
  if (added + removed + changed == 0) return "Directory: no change\n";
  return fmt::format("Directory: {} added, {} removed, {} changed\n",
                     plural(added, "entry", "entries"), removed, changed) +
         body;
}

}  // namespace ferroxctl::rehearse
