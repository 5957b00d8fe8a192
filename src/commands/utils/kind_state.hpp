#pragma once

// What the kinds' processing states have in common: their records are held by
// one ordered map from the id (or a number that spells it) to the record, and
// each part of a kind checks that it was handed its own kind's state or record.

#include <charconv>
#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entity/resource_data.hpp"
#include "support/exit.hpp"

namespace ferroxctl {

/// The record held under `id`, or null. With integer keys, `id` is their
/// decimal form; one that is not (a sign, spaces, other characters, nothing)
/// finds nothing.
template <typename Key, typename Record>
std::shared_ptr<entity::ResourceData> recordWithId(
    const std::map<Key, std::shared_ptr<Record>>& records, const std::string& id) {
  auto found = records.end();
  if constexpr (std::integral<Key>) {
    Key number{};
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), number, 10);
    if (ec != std::errc() || end != id.data() + id.size() || id.empty()) return nullptr;
    found = records.find(number);
  } else {
    found = records.find(id);
  }
  return found == records.end() ? nullptr : found->second;
}

/// The ids of the map in its order (for integer keys, numeric order of their
/// decimal forms).
template <typename Key, typename Record>
std::vector<std::string> idsOf(const std::map<Key, std::shared_ptr<Record>>& records) {
  std::vector<std::string> ids;
  ids.reserve(records.size());
  for (const auto& entry : records) {
    if constexpr (std::integral<Key>)
      ids.push_back(std::to_string(entry.first));
    else
      ids.push_back(entry.first);
  }
  return ids;
}

/// `given` as the kind's own type; anything else is a programming error:
/// `message` goes to standard error and the program aborts.
template <typename Own, typename Given>
Own& ownOrStop(Given& given, std::string_view message) {
  auto* own = dynamic_cast<Own*>(&given);
  if (!own) programmingError(message);
  return *own;
}

}  // namespace ferroxctl
