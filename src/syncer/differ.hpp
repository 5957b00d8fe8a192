#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace re2 {
class RE2;
}

namespace ferroxctl::syncer {

/// Plans creates, updates, deletes and member updates by matching records of
/// the existing and the desired state on their TargetSystemId.
class DifferImpl : public Differ {
 public:
  DifferImpl(std::shared_ptr<DiffResource> resourceDiffer, bool hasMembers,
             std::vector<DiffActionType> ignoreActions);
  Result<ResourceDataDiff> Diff(ResourceProcessingState& current,
                                ResourceProcessingState& target) override;

 private:
  /// Appends the changes for an id present on both sides.
  Result<void> diffPresent(const std::string& kind, const std::string& id, ResourceData& existing,
                           const std::shared_ptr<ResourceData>& desired, ResourceDataDiff& out);
  void appendCreate(const std::string& id, const std::shared_ptr<ResourceData>& desired,
                    ResourceDataDiff& out);

  std::shared_ptr<DiffResource> resourceDiffer;
  bool hasMembers;
  std::vector<DiffActionType> ignoreActions;
};

std::shared_ptr<DifferImpl> NewDefaultDiffer(std::shared_ptr<DiffResource> resourceDiffer,
                                             bool hasMembers,
                                             std::vector<DiffActionType> ignoreActions);

/// The field differences between two records of one type that fall on the
/// update paths. A path is dot-separated; each element is a regular expression
/// matched, unanchored unless it says otherwise, against the change's path
/// element at the same position; trailing elements of a change are not examined.
class DiffResourceImpl : public DiffResource {
 public:
  explicit DiffResourceImpl(std::vector<std::string> updatePaths);
  ~DiffResourceImpl() override;
  Result<syncer::Changelog> Diff(const ResourceData& current, const ResourceData& should) override;

 private:
  bool matches(const std::vector<std::unique_ptr<re2::RE2>>& pattern, const Change& change) const;

  std::vector<std::string> updatePaths;
  std::vector<std::vector<std::unique_ptr<re2::RE2>>> patterns;
};

std::shared_ptr<DiffResourceImpl> NewDiffResourceImpl(std::vector<std::string> updatePaths);

/// Every difference between two records of one type, walked over all fields
/// of the record's table (embedded bases and nested records by name); lists
/// compare without regard to order. Fails for records of different types.
Result<syncer::Changelog> diffRecordFields(const ResourceData& existing,
                                           const ResourceData& desired);

}  // namespace ferroxctl::syncer
