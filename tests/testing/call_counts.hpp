#pragma once

#include <map>
#include <string>

namespace ferroxtest {

/// Calls served per method, as the sandbox's services count them.
using CallCounts = std::map<std::string, int>;

/// The calls served between two readings of one service's counters, each
/// method named with `prefix` in front; methods not called are left out.
/// Adds them to `into`, so the calls of several services can be collected.
inline void addCallsBetween(const CallCounts& before, const CallCounts& after,
                            const std::string& prefix, CallCounts& into) {
  for (const auto& [method, n] : after) {
    auto was = before.find(method);
    int made = n - (was == before.end() ? 0 : was->second);
    if (made != 0) into[prefix + method] += made;
  }
}

}  // namespace ferroxtest
