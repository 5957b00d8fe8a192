#pragma once

#include <string>
#include <vector>

#include "commands/mailbox/processing_state.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl {
class GroupManager;
class GroupMembershipCache;
class KelUserAccountCache;
}  // namespace ferroxctl

namespace ferroxctl::mailbox {

/// The addresses of one mailbox under a mail configuration.
struct GeneratedAddresses {
  std::string primary;           // empty when the configuration has no domains
  std::vector<std::string> all;  // every address, the primary among them, no duplicates
  std::int64_t priority = 0;     // of the domain the primary came from
};

/// For each domain in order: "<local>@<domain>", with prestigeAlias also
/// "<prestige>@<domain>", then the same in each alias domain; all lower-case.
/// The primary is the candidate (prestige address when prestigeAlias is set)
/// of the domain with the highest priority, the earlier domain on a tie.
GeneratedAddresses GenerateAddresses(const std::vector<DomainInformation>& domains,
                                     const std::string& local, const std::string& prestige);

/// Computes the desired mailboxes of every member of the service
/// configuration's member groups, merging those of one account across groups.
class ProcessorImpl : public syncer::Processor {
 public:
  ProcessorImpl(GroupManager& groups, GroupMembershipCache& memberships,
                KelUserAccountCache& accounts)
      : groups(groups), memberships(memberships), accounts(accounts) {}
  std::string Description() override { return "Generates the mailboxes of the members"; }
  Result<std::vector<syncer::ProcessingWarning>> Process(
      syncer::ResourceProcessingState& state) override;

 private:
  /// Looks up the accounts of the members of every service group in a few
  /// searches, so that mailboxOf finds them in the cache: the groups up to
  /// the first whose members or configuration Process cannot get. A failure
  /// is dropped; Process then asks as it comes and says what it always said.
  void prefetchAccounts(const ProcessingStateImpl& state,
                        const std::vector<rud::people::Group>& all);
  Result<entity::Mailbox> mailboxOf(const std::string& user, const MailConfig& config,
                                    const std::string& group, const ProcessingStateImpl& state);
  GroupManager& groups;
  GroupMembershipCache& memberships;
  KelUserAccountCache& accounts;
};

/// `into` with `other` merged in: aliases and reasons joined (first kept),
/// the larger quota, and `other`'s primary when its priority is higher.
void mergeMailbox(entity::Mailbox& into, const entity::Mailbox& other);

}  // namespace ferroxctl::mailbox
