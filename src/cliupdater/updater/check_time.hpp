#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ferroxctl::updater {

/// `t` as the configuration key last_update_check stores it: local time as
/// weekday, month, day without leading zero, hh:mm:ss, zone abbreviation and
/// year, separated by single blanks ("Mon Aug 1 14:05:09 CEST 2022").
std::string FormatCheckTime(std::chrono::system_clock::time_point t);

/// Reads a time written by FormatCheckTime. The zone must be the local zone's
/// abbreviation (either of its standard or summer names), "UTC", "GMT" or a
/// numeric offset such as "+03" or "-0430"; anything else, or a malformed or
/// impossible date, gives nothing.
std::optional<std::chrono::system_clock::time_point> ParseCheckTime(std::string_view text);

}  // namespace ferroxctl::updater
