#pragma once

#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class GroupManager;
class GroupMembershipCache;
class KelUserAccountExistsCache;
}  // namespace ferroxctl

namespace ferroxctl::smb {

/// Completes the desired shared mailboxes from the mail configuration of
/// their owner group: display name, description, quota, owner and members.
class ProcessorImpl : public syncer::Processor {
 public:
  ProcessorImpl(GroupManager& groups, GroupMembershipCache& memberships,
                KelUserAccountExistsCache& accounts)
      : groups(groups), memberships(memberships), accounts(accounts) {}

  std::string Description() override { return "Generate the shared mailbox data"; }
  Result<std::vector<syncer::ProcessingWarning>> Process(
      syncer::ResourceProcessingState& state) override;

 private:
  GroupManager& groups;
  GroupMembershipCache& memberships;
  KelUserAccountExistsCache& accounts;
};

/// Where the link file for the institution's IT service is written,
/// relative to the working directory.
inline constexpr const char* kLinkFilePath = "tmp/shared_mailbox_for_id.csv";

/// The link file's content: a header and one row per shared mailbox, in
/// ascending order of the number.
std::string linkFileContent(syncer::ResourceProcessingState& state);

/// Writes the link file (in every run, a dry run too), replacing the old one
/// in one step so a reader never sees half a file.
class CsvFileProcessor : public syncer::Processor {
 public:
  explicit CsvFileProcessor(std::string path = kLinkFilePath) : path(std::move(path)) {}
  std::string Description() override {
    return "Generates the csv file for shared mailboxes that can be sent to the ID to link.";
  }
  Result<std::vector<syncer::ProcessingWarning>> Process(
      syncer::ResourceProcessingState& state) override;

 private:
  std::string path;
};

}  // namespace ferroxctl::smb
