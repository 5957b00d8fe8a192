#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"
#include "syncer/judges.hpp"
#include "syncer/types.hpp"

namespace ferroxctl::syncer {

/// What a kind brings to its sync command; everything else is the same for
/// every kind (standardWiring).
struct SyncParts {
  std::shared_ptr<Loader> source;  // desired state
  std::shared_ptr<Loader> target;  // existing state
  std::shared_ptr<Validator> validator;
  std::vector<std::shared_ptr<Processor>> processors;
  /// Update paths of the record differ (DiffResourceImpl)...
  std::vector<std::string> updatePaths;
  /// ...or a kind's own record differ, used instead when set.
  std::shared_ptr<DiffResource> resourceDiffer;
  bool hasMembers = false;
  std::vector<DiffActionType> ignoreActions;
  /// Services each change type needs (the judge's map by change path stays empty).
  ExecutionTypeJudgeImpl::Map executionTypes;
  std::shared_ptr<Crud> crud;
  std::shared_ptr<MemberChanger> memberChanger;  // null for kinds without members
  /// Change types the kind plans only to announce them (ExecutorOptions::AnnouncedOnly).
  std::vector<DiffActionType> announcedOnly;
};

}  // namespace ferroxctl::syncer
