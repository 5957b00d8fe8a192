#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl::kelgroup {

/// Institution groups by identifier.
class ProcessingStateImpl : public syncer::ResourceProcessingState {
 public:
  std::shared_ptr<entity::ResourceData> GetByTargetSystemId(const std::string& id) override;
  /// The identifiers in byte order.
  Result<std::vector<std::string>> ListTargetSystemIds() override;
  std::string Type() override { return "kelgroup"; }

  std::map<std::string, std::shared_ptr<entity::KelGroup>> groups;
};

/// The state a kelgroup part was handed; any other stops the program.
ProcessingStateImpl& kelgroupState(syncer::ResourceProcessingState& state);

/// `record` as an institution group; any other kind's record stops the program.
entity::KelGroup& kelgroupRecord(entity::ResourceData& record);

}  // namespace ferroxctl::kelgroup
