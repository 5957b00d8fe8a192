#pragma once

#include <memory>

#include "syncer/contracts.hpp"

namespace ferroxctl::syncer {

/// Checks every desired record against its field rules, in id order, and
/// fails at the first record with a violation: "On id <id>: <rule lines>\n".
/// Kinds wrap it to add their own checks.
class BasicValidator : public Validator {
 public:
  Result<void> Validate(ResourceProcessingState& state) override;
};

}  // namespace ferroxctl::syncer
