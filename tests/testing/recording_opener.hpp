#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/opener.hpp"

namespace ferroxtest {

/// Remembers what it was asked to open and opens nothing; fails with `error`
/// when that is set.
class RecordingOpener : public ferroxctl::Opener {
 public:
  ferroxctl::Result<void> open(const std::string& target) override {
    opened.push_back(target);
    if (error) return std::unexpected(*error);
    return {};
  }
  std::vector<std::string> opened;
  std::optional<ferroxctl::Error> error;
};

}  // namespace ferroxtest
