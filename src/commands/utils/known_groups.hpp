#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/field_table.hpp"

namespace ferroxctl {
class GroupManager;

/// The identifiers of the organisation's groups, read once for a whole
/// validation: a record's owner and member groups must be among them before
/// any change is planned.
class KnownGroups {
 public:
  explicit KnownGroups(std::set<std::string> identifiers) : identifiers(std::move(identifiers)) {}
  /// Every group of the people service, by identifier.
  static Result<KnownGroups> Read(GroupManager& groups);

  /// Fails naming the first of `owner`, then `members`, that is not a known
  /// group: where the record came from (`origin`), the key and the value.
  Result<void> checkExist(const std::string& owner, const std::vector<std::string>& members,
                          const fields::RecordOrigin& origin = {}) const;

 private:
  std::set<std::string> identifiers;
};

}  // namespace ferroxctl
