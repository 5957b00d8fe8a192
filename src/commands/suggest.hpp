#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ferroxctl {

/// The number of single-byte insertions, deletions, substitutions and swaps of
/// two neighbours that turn `a` into `b` (optimal string alignment distance).
size_t editDistance(std::string_view a, std::string_view b);

/// The candidate nearest to `word` when it is at most two edits away (the
/// first of equally near ones), else nothing. An exact match is no suggestion.
std::optional<std::string_view> closestName(std::string_view word,
                                            const std::vector<std::string_view>& candidates);

}  // namespace ferroxctl
