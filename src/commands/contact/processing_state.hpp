#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl::contact {

/// Contacts by primary address in lower case: the directory compares
/// addresses without regard to case, so one spelled differently on the two
/// sides is still the same contact (and keeps its list memberships).
class ProcessingStateImpl : public syncer::ResourceProcessingState {
 public:
  std::shared_ptr<entity::ResourceData> GetByTargetSystemId(const std::string& id) override;
  /// The keys in byte order.
  Result<std::vector<std::string>> ListTargetSystemIds() override;
  std::string Type() override { return "contacts"; }

  /// Puts `c` under its address's key, replacing a contact held there.
  void put(std::shared_ptr<entity::Contact> c);

  std::map<std::string, std::shared_ptr<entity::Contact>> contacts;
};

/// The key of an address in the states.
std::string addressKey(std::string_view address);

/// The state a contact part was handed; any other stops the program.
ProcessingStateImpl& contactState(syncer::ResourceProcessingState& state);
/// The record a change operation was handed; any other type stops the program.
entity::Contact& contactRecord(entity::ResourceData& record);

}  // namespace ferroxctl::contact
