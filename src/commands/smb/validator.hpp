#pragma once

#include "syncer/contracts.hpp"

namespace ferroxctl {
class GroupManager;
}

namespace ferroxctl::smb {

/// The field rules, then per shared mailbox: a number the institution's names
/// can carry, an organisation key of the general configuration in the shape
/// account names take, owner and member groups that exist.
class ValidatorImpl : public syncer::Validator {
 public:
  explicit ValidatorImpl(GroupManager& groups) : groups(groups) {}
  Result<void> Validate(syncer::ResourceProcessingState& state) override;

 private:
  GroupManager& groups;
};

}  // namespace ferroxctl::smb
