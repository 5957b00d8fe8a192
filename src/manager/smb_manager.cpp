/*
 * Joins two listings into shared mailbox records: the accounts give everything but the members,
 * and the security groups give the members. The link between them is the number in the account's
 * username, which must equal a group's Identifier. A failed listing or a username that does not
 * parse ends the call with an error, while an account without a group costs just that one mailbox
 * and a console message.
 */
#include "manager/smb_manager.hpp"

#include <re2/re2.h>

#include <map>
#include <ostream>

#include "manager/distribution_list_manager.hpp"
#include "manager/identifier_patterns.hpp"
#include "manager/kel_user_manager.hpp"
#include "support/console.hpp"

namespace ferroxctl {

SmbManager::SmbManager(DistributionListManager& dblManager, KelUserManager& userManager)
    : dblManager(&dblManager), userManager(&userManager) {}

std::unique_ptr<SmbManager> NewSmbManager(DistributionListManager& dblManager,
                                          KelUserManager& userManager) {
  return std::make_unique<SmbManager>(dblManager, userManager);
}

Result<std::vector<entity::SharedMailbox>> SmbManager::List(
    const std::vector<std::string>& orgPrefixes, Console& console) {
  auto accounts = userManager->ListSharedMailboxes(orgPrefixes);
  if (!accounts) return wrap(accounts.error(), "Failed to load mailboxes of smbs: {}\n");
  auto groups = dblManager->ListSmbSecurityGroups();
  if (!groups) return wrap(groups.error(), "Failed to load securitys groups for smbs: {}\n");

  // A later group with the same number wins, as in the directory's answer. A
  // group whose name carries no number (read as 0) is nobody's security group.
  std::map<std::int64_t, const entity::AdDistributionList*> groupByNumber;
  // The map points into `groups`, so that vector must stay alive and unchanged until the loop
  // below is done.
  for (const auto& g : *groups)
    if (g.SecurityGroup == entity::SecurityGroupSetting::SECURITY_GROUP_SETTING_TRUE)
      groupByNumber[g.Identifier] = &g;

  std::vector<entity::SharedMailbox> out;
  for (const auto& account : *accounts) {
    int number = 0;
    std::string orgKey;
    // The whole username must match: smb-7-abc yields 7 and "abc". A number too large for an int
    // also fails the match and ends the call.
    if (!re2::RE2::FullMatch(account.Username, smbIdentifierRegex(), &number, &orgKey))
      return fail("Failed to parse identifer for smb mailbox username: {}\n", account.Username);
    auto group = groupByNumber.find(number);
    if (group == groupByNumber.end()) {
      console.out() << "Security group for shared mailbox " << account.Username
                    << " could not be found.\n"
                    << "  It is left out of this run: keep shared mailbox " << number
                    << " in the folder to create morna-smb-" << number
                    << " again, or remove the persona " << account.Username
                    << " (left over from a deletion that did not finish).\n";
      continue;
    }
    entity::SharedMailbox smb;
    smb.DisplayName = account.DisplayName;
    smb.Email = account.Email;
    smb.EmailAliases = account.EmailAliases;
    smb.Visibility = account.Visibility;
    smb.Quota = account.Quota;
    smb.OrgKey = orgKey;
    // Copied, since the group is reached through a pointer to const and belongs to `groups`.
    smb.Members = group->second->Members;
    smb.Identifier = number;
    out.push_back(std::move(smb));
  }
  return out;
}

}  // namespace ferroxctl
