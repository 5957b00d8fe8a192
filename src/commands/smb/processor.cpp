#include "commands/smb/processor.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "commands/smb/processing_state.hpp"
#include "commands/utils/caches.hpp"
#include "commands/utils/mail_utils.hpp"
#include "manager/group_manager.hpp"
#include "support/csv_writer.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace ferroxctl::smb {
namespace {

// The groups whose member accounts Process checks, with the organisation
// key of their mailbox, in its order up to the first mailbox whose owner
// group it refuses.
std::vector<std::pair<std::string, std::string>> memberGroupsToCheck(
    const ProcessingStateImpl& state, const std::vector<rud::people::Group>& all) {
  std::vector<std::pair<std::string, std::string>> checked;
  for (const auto& [number, m] : state.mailboxes) {
    if (!GetResultingMailConfigurationForGroup(state.globalMailConfig, state.mailServiceConfig,
                                               m->OwnerGroup, true, all))
      break;
    for (const auto& groupId : m->MemberGroups)
      checked.emplace_back(groupId, lowerAscii(m->OrgKey));
  }
  return checked;
}

}  // namespace

Result<std::vector<syncer::ProcessingWarning>> ProcessorImpl::Process(
    syncer::ResourceProcessingState& s) {
  auto& state = smbState(s);
  auto all = groups.List();
  if (!all) return std::unexpected(all.error());
  // The member accounts asked for together, in a few searches. A failure is
  // dropped: the loop then asks one by one and meets it where it did before,
  // so what the run says is the same either way.
  (void)PrefetchMailboxUsernames(memberships, accounts, memberGroupsToCheck(state, *all), false);

  std::vector<syncer::ProcessingWarning> warnings;
  std::vector<std::string> notFound;
  for (auto& [number, mailbox] : state.mailboxes) {
    entity::SharedMailbox& m = *mailbox;
    auto config = GetResultingMailConfigurationForGroup(
        state.globalMailConfig, state.mailServiceConfig, m.OwnerGroup, true, *all);
    if (!config)
      return fail("Shared mailbox {}, owner group {}: {}", number, m.OwnerGroup,
                  config.error().message);
    // Both are required: a missing one stays empty so that validation, which
    // runs after processing, refuses the record instead of creating " (KEY)".
    if (!m.DisplayName.empty())
      m.DisplayName = fmt::format("{} ({})", m.DisplayName, upperAscii(m.OrgKey));
    if (!m.ResourceBase::Description.empty())
      m.ResourceBase::Description = fmt::format("{}: {}", m.ResourceBase::Description, m.Email);
    m.Visibility = entity::VisibilityStatus::VISIBLE;
    m.Quota = GetQuotaSetting(config->SharedMailboxQuota);
    m.SharedMailboxOwner = config->SharedMailboxOwner;

    // Account names in the directory are lower case whatever case the
    // organisation key is written in; with the key as written the members
    // would differ from the directory's on every run.
    m.Members.clear();
    m.Members.shrink_to_fit();
    for (const auto& groupId : m.MemberGroups) {
      auto names =
          GetMailboxUsernamesForGroup(memberships, accounts, groupId, lowerAscii(m.OrgKey), false);
      if (!names) return std::unexpected(names.error());
      // A member of two member groups is one member: sent once, not twice.
      for (auto& name : names->members)
        if (std::find(m.Members.begin(), m.Members.end(), name) == m.Members.end())
          m.Members.push_back(std::move(name));
      notFound.insert(notFound.end(), names->notFound.begin(), names->notFound.end());
    }
    if (m.MemberGroups.size() > 1) m.Members.shrink_to_fit();
    if (m.Members.empty())
      warnings.push_back({fmt::format("The shared mailbox {} does not have any members.", number),
                          std::to_string(number)});
  }
  if (!notFound.empty()) {
    std::vector<std::string> unique;
    for (const auto& n : notFound)
      if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
    warnings.push_back({fmt::format("A total of {} mailboxes were not found in the kel system and "
                                    "therefore could not be added to the distribution lists: [{}]",
                                    unique.size(), fmt::join(unique, " ")),
                        "mailbox-processing-general"});
  }
  return warnings;
}

std::string linkFileContent(syncer::ResourceProcessingState& s) {
  auto& state = smbState(s);
  std::string out = csvLine({"Security Group", "Security Group Mail", "Mailbox Username",
                             "Mailbox Mail", "Send-As Authorisation"});
  // The map is ordered by number already.
  for (const auto& [number, m] : state.mailboxes)
    out += csvLine({m->GetSecurityGroupIdentifier(),
                    m->GetSecurityGroupIdentifier() + "@" + settings().organisationMailDomain,
                    m->GetSmbMailboxKelid(), m->Email, ""});
  return out;
}

Result<std::vector<syncer::ProcessingWarning>> CsvFileProcessor::Process(
    syncer::ResourceProcessingState& state) {
  if (auto r = writeFileAtomically(path, linkFileContent(state), 0644); !r)
    return std::unexpected(r.error());
  return std::vector<syncer::ProcessingWarning>{};
}

}  // namespace ferroxctl::smb
