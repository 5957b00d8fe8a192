#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/utils/mail_config.hpp"
#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl::mailbox {

/// Per-mailbox exceptions of the special mail configuration file.
struct SpecialMailConfig {
  std::string Username;    // not used
  std::int64_t Quota = 0;  // gigabytes; the mailbox gets at least this
  std::vector<std::string> Aliases;
  std::string PrestigeName;
  std::string PrimaryEmail;
  bool HiddenInKelAddressBook = false;

  static const fields::Table& Fields();
};

/// Mailboxes by account name, with the configuration they were computed from.
class ProcessingStateImpl : public syncer::ResourceProcessingState {
 public:
  std::shared_ptr<entity::ResourceData> GetByTargetSystemId(const std::string& id) override;
  Result<std::vector<std::string>> ListTargetSystemIds() override;
  std::string Type() override { return "Mailbox"; }

  std::map<std::string, std::shared_ptr<entity::Mailbox>> mailboxes;
  std::vector<GlobalMailConfig> globalMailConfig;
  std::vector<MailServiceConfig> mailServiceConfig;
  std::map<std::string, SpecialMailConfig> specialMailConfig;
};

/// The state a mailbox part was handed; any other stops the program.
ProcessingStateImpl& mailboxState(syncer::ResourceProcessingState& state);

/// `record` as a mailbox; stops the program when it is another kind's.
const entity::Mailbox& mailboxRecord(const entity::ResourceData& record);

/// The special mail configuration file: a mapping from mailbox account name
/// to its exceptions. A file that does not read or decode fails.
Result<std::map<std::string, SpecialMailConfig>> ReadSpecialMailConfig(const std::string& path);

}  // namespace ferroxctl::mailbox
