/*
 * Finds the candidate nearest to a word. closestName measures each candidate with editDistance and
 * keeps the nearest within two edits. editDistance fills its table row by row and keeps three
 * rows, as a swap of neighbours looks two rows back.
 */
#include "commands/suggest.hpp"

#include <algorithm>
#include <numeric>

namespace ferroxctl {

size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the distance table: the one before last, the last, this one.
  std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  std::iota(last.begin(), last.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // A swap of neighbours counts as one edit: for "ab" and "ba" the last cell takes before[0] +
      // 1 = 1 in place of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::optional<std::string_view> closestName(std::string_view word,
                                            const std::vector<std::string_view>& candidates) {
  constexpr size_t kMaxEdits = 2;
  std::optional<std::string_view> best;
  size_t bestDistance = kMaxEdits + 1;
  for (std::string_view candidate : candidates) {
    const size_t d = editDistance(word, candidate);
    if (d > 0 && d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace ferroxctl
