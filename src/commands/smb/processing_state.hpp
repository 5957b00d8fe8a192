#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/utils/mail_config.hpp"
#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl::smb {

/// Shared mailboxes indexed by their number (a later record with the same
/// number replaces an earlier one), with the mail configuration they were
/// loaded with.
class ProcessingStateImpl : public syncer::ResourceProcessingState {
 public:
  std::shared_ptr<entity::ResourceData> GetByTargetSystemId(const std::string& id) override;
  Result<std::vector<std::string>> ListTargetSystemIds() override;
  std::string Type() override { return "Shared Mailbox"; }

  std::map<std::int64_t, std::shared_ptr<entity::SharedMailbox>> mailboxes;
  std::vector<GlobalMailConfig> globalMailConfig;
  std::vector<MailServiceConfig> mailServiceConfig;
};

/// The state a processor was handed; any other kind's stops the program.
ProcessingStateImpl& smbState(syncer::ResourceProcessingState& state);
/// The state the validator was handed; any other kind's stops the program.
ProcessingStateImpl& smbValidatorState(syncer::ResourceProcessingState& state);
/// The record a change operation was handed; any other type stops the program.
entity::SharedMailbox& smbRecord(entity::ResourceData& record);

}  // namespace ferroxctl::smb
