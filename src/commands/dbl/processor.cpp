#include "commands/dbl/processor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "commands/dbl/processing_state.hpp"
#include "commands/utils/caches.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "support/text.hpp"

namespace ferroxctl::dbl {
namespace {

using entity::DistributionList;

void appendUnique(std::vector<std::string>& to, const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (std::find(to.begin(), to.end(), n) == to.end()) to.push_back(n);
}

}  // namespace

Result<std::vector<syncer::ProcessingWarning>> ProcessorImpl::Process(
    syncer::ResourceProcessingState& s) {
  auto& state = dblState(s);
  auto all = groups.List();
  if (!all) return wrap(all.error(), "Failed to load groups: {}\n");
  std::map<std::string, const rud::people::Group*> byName;
  for (const auto& g : *all) byName[g.name()] = &g;

  std::vector<syncer::ProcessingWarning> warnings;
  std::vector<std::string> notFound;
  // Lists share addresses (an organisation's board, a partner): each is
  // looked up in the directory once per run.
  KelUserByEmailCache accountsByEmail(users);
  std::map<std::string, std::string> listNameByEmail;
  // The member accounts of the groups the lists name, asked together in a
  // few searches. A shared-mailbox list's groups may not need theirs, so
  // those are looked up as they come.
  std::vector<std::pair<std::string, std::string>> memberGroups;
  for (const auto& list : state.lists)
    if (list->ListType != "useSmbs")
      for (const auto& groupId : list->MemberGroups)
        memberGroups.emplace_back(groupId, lowerAscii(list->OrgKey));
  if (auto known = PrefetchMailboxUsernames(memberships, accounts, memberGroups, true); !known)
    return std::unexpected(known.error());
  for (auto& list : state.lists) {
    DistributionList& l = *list;
    const std::string orgKey = upperAscii(l.OrgKey);
    // A missing display name stays missing, so the validation refuses it
    // instead of a list called " (MORNA)" being created.
    if (!l.DisplayName.empty()) l.DisplayName = fmt::format("{} ({})", l.DisplayName, orgKey);
    if (l.ResourceBase::Description.empty())
      l.ResourceBase::Description = fmt::format("Distribution list of {} for {}", orgKey, l.Email);
    l.KelDescription = fmt::format("morna-mailinglist:{} for {} with description: {}", l.OwnerGroup,
                                   l.Email, l.ResourceBase::Description);
    l.SecurityGroup = entity::SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE;
    l.Visibility = entity::VisibilityStatus::VISIBLE;
    l.EligibleToSend = entity::ADEligibility::ANYONE_CAN_SEND;

    std::vector<std::string> members;
    for (const auto& groupId : l.MemberGroups) {
      if (l.ListType == "useSmbs") {
        if (auto g = byName.find("groups/" + groupId); g != byName.end()) {
          auto account = accountsByEmail.Get(g->second->email());
          if (!account) return std::unexpected(account.error());
          if (*account) {
            members.push_back(lowerAscii((*account)->Username));
            continue;
          }
        }
      }
      // Account names in the directory are lower case, whatever case the
      // organisation key is written in.
      auto names =
          GetMailboxUsernamesForGroup(memberships, accounts, groupId, lowerAscii(l.OrgKey), true);
      if (!names) return std::unexpected(names.error());
      members.insert(members.end(), names->members.begin(), names->members.end());
      notFound.insert(notFound.end(), names->notFound.begin(), names->notFound.end());
    }
    for (const auto& email : l.MemberEmails) {
      auto account = accountsByEmail.Get(email);
      if (!account) return std::unexpected(account.error());
      if (*account) {
        members.push_back(lowerAscii((*account)->Username));
        continue;
      }
      auto known = listNameByEmail.find(email);
      if (known == listNameByEmail.end()) {
        auto other = lists.GetByEmailFromAd(email);
        if (!other) return std::unexpected(other.error());
        // A contact's address is a member name the loader reads lower-cased;
        // in other letters it is the same member, which would be added and
        // removed on every run.
        known =
            listNameByEmail.emplace(email, *other ? (*other)->KelName : lowerAscii(email)).first;
      }
      members.push_back(known->second);
    }
    if (members.empty())
      warnings.push_back(
          {fmt::format("The mailing list {} has no members.", l.KelName), l.KelName});
    // A fresh list without spare room: the one read from the file may be
    // roomier, and one grown name by name leaves up to half of it unused.
    std::vector<std::string> unique;
    unique.reserve(members.size());
    appendUnique(unique, members);
    unique.shrink_to_fit();  // names that came twice
    l.Members = std::move(unique);
  }
  if (!notFound.empty()) {
    std::vector<std::string> unique;
    appendUnique(unique, notFound);
    warnings.push_back({fmt::format("A total of {} mailboxes were not found in the kel system and "
                                    "therefore could not be added to the distribution lists: [{}]",
                                    unique.size(), fmt::join(unique, " ")),
                        "mailbox-processing-general"});
  }
  return warnings;
}

}  // namespace ferroxctl::dbl
