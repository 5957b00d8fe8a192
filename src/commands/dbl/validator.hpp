#pragma once

#include "syncer/contracts.hpp"

namespace ferroxctl {
class GroupManager;
}

namespace ferroxctl::dbl {

/// The field rules, then per list in load order: a number the list names
/// can carry, owner and member groups that exist, a name no earlier list has.
class ValidatorImpl : public syncer::Validator {
 public:
  explicit ValidatorImpl(GroupManager& groups) : groups(groups) {}
  Result<void> Validate(syncer::ResourceProcessingState& state) override;

 private:
  GroupManager& groups;
};

}  // namespace ferroxctl::dbl
