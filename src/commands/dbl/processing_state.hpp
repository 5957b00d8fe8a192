#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl::dbl {

/// Distribution lists in load order, indexed by their name (`KelName`). When
/// two lists share a name the index holds the later one; the validator then
/// rejects the state.
class ProcessingStateImpl : public syncer::ResourceProcessingState {
 public:
  std::shared_ptr<entity::ResourceData> GetByTargetSystemId(const std::string& id) override;
  Result<std::vector<std::string>> ListTargetSystemIds() override;
  std::string Type() override { return "distribution lists"; }

  /// Appends `list` and indexes it by its name.
  void add(std::shared_ptr<entity::DistributionList> list);

  std::vector<std::shared_ptr<entity::DistributionList>> lists;
  std::map<std::string, std::shared_ptr<entity::DistributionList>> byName;
};

/// The state a list part was handed; any other kind's stops the program.
ProcessingStateImpl& dblState(syncer::ResourceProcessingState& state);
/// The record a change operation was handed; any other type stops the program.
entity::DistributionList& dblRecord(entity::ResourceData& record);

}  // namespace ferroxctl::dbl
