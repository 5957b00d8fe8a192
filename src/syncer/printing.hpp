#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "syncer/types.hpp"

// One-line renderings of planned changes for the console. Control characters
// in values are escaped so a value can never start a line of its own.

namespace ferroxctl::syncer {

/// `s` with control characters written as escapes (\n, \t, \x1b, ...).
std::string oneLine(std::string_view s);

/// A field value: texts quoted, lists in brackets, null as <nil>.
std::string valueText(const nlohmann::json& value);

/// A list of texts in brackets separated by blanks, e.g. [ferrox-api iam-api];
/// <nil> when never set.
std::string listText(const std::vector<std::string>& items);

/// One change: type, dotted path, old and new value, e.g.
/// update MailBase.DisplayName: "Old" -> "New". Values of the secret fields of
/// `record`, the record changed, are hidden.
std::string changeText(const Change& change, const ResourceData* record);

/// Every change of a changelog of `record` in brackets, separated by ", ".
std::string changelogText(const Changelog& changelog, const ResourceData* record);

/// A planned change in one line, with its field names (`withNames`) or
/// without; the record in Data appears only as a reference.
std::string actionText(const DiffAction& action, bool withNames);

}  // namespace ferroxctl::syncer
