#pragma once

#include <chrono>
#include <string>

namespace ferroxctl::syncer {

/// A duration as operators read it in the timing report: largest units first
/// (h, m, s; below one second ms, µs or ns), up to nine decimals on the
/// smallest unit, trailing zeros dropped: 1.5s, 250.4ms, 3m2.25s, 812µs, 0s.
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace ferroxctl::syncer
