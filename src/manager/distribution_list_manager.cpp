/*
 * Reads distribution lists from the directory or from IAM, and turns wanted changes into
 * provisioning requests and IAM member changes. Searches run an LDAP filter over the directory
 * connection, while a read by name asks IAM and converts its answer. Creation, update and deletion
 * start with that read by name, so a failed read stops them before anything is changed. Update
 * then compares the list it found with the wanted one and sends an edit when one is needed;
 * deletion empties the list through IAM before it asks provisioning to remove it. Failures travel
 * back as the error of a Result.
 */
#include "manager/distribution_list_manager.hpp"

#include <grpcpp/client_context.h>

#include "manager/connections.hpp"
#include "manager/directory.hpp"
#include "manager/directory_reads.hpp"
#include "manager/iam_answers.hpp"
#include "manager/ldap_escape.hpp"
#include "manager/ldap_values.hpp"
#include "openapi/iam/client.hpp"
#include "support/console.hpp"
#include "support/text.hpp"

namespace ferroxctl {

using entity::SecurityGroupSetting;
using entity::VisibilityStatus;

// Has no failure path: Get hands it to iamRead as the conversion. Identifier and EligibleToSend
// are not set here and keep the defaults of the entity.
entity::AdDistributionList iamMailingListToDistributionList(const iam::MailingList& list) {
  entity::AdDistributionList out;
  out.Email = list.Mail.value_or("");
  // Email has to be filled before this call, which takes the primary address along with the proxy
  // addresses.
  out.EmailAliases =
      transformProxyAddresses(out.Email, list.ProxyAddresses.value_or(std::vector<std::string>{}));
  out.DisplayName = list.DisplayName.value_or("");
  // One value decides two fields: "universal" gives HIDDEN and a security group. Another group
  // type, or an absent one, gives VISIBLE and no security group, because an empty optional never
  // equals a string.
  const bool universal = list.GroupType == "universal";
  out.Visibility = universal ? VisibilityStatus::HIDDEN : VisibilityStatus::VISIBLE;
  out.SecurityGroup = universal ? SecurityGroupSetting::SECURITY_GROUP_SETTING_TRUE
                                : SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE;
  // As in the directory reads: a member whose name has another form is left
  // out, and the list is sized once for all of them.
  if (list.Members) {
    out.Members.reserve(list.Members->size());
    for (const auto& dn : *list.Members)
      if (auto name = getUsernameFromLdapIdentifier(dn)) out.Members.push_back(std::move(*name));
  }
  out.KelDescription = list.Description.value_or("");
  out.KelName = list.ListName.value_or("");
  out.Cn = out.KelName;
  out.GidNumber = list.GidNumber.value_or("");
  return out;
}

// The parameters share the names of the members: inside the parentheses each name means the
// parameter. In a constructor body those names would still mean the parameters, by then moved
// from.
DistributionListManager::DistributionListManager(std::unique_ptr<iam::Client> iamAPIClient,
                                                 std::unique_ptr<DirectoryConnection> adClient,
                                                 std::unique_ptr<FerroxapiClient> ferroxClient,
                                                 FerroxWait ferroxWait)
    : iamAPIClient(std::move(iamAPIClient)),
      adClient(std::move(adClient)),
      ferroxClient(std::move(ferroxClient)),
      ferroxWait(std::move(ferroxWait)) {}

// Defined here because the header only declares iam::Client and DirectoryConnection, and a
// unique_ptr needs the complete type to delete what it owns.
DistributionListManager::~DistributionListManager() = default;

Result<std::vector<entity::AdDistributionList>> DistributionListManager::searchMailingLists(
    const std::string& searchStr) {
  return searchMailingListThroughLdap(*adClient, searchStr);
}

Result<std::vector<entity::AdDistributionList>> DistributionListManager::List() {
  // The first term takes every name that starts with "morna-", the negated one drops the shared
  // mailboxes: morna-dbl-1 is listed, morna-smb-7 is not. A change of the "morna-smb" prefix has
  // to be made in ListSmbSecurityGroups too, or lists appear in both results or in neither.
  return searchMailingLists("(&(cn=morna-*)(!(cn=morna-smb*)))");
}

Result<std::vector<entity::AdDistributionList>> DistributionListManager::ListSmbSecurityGroups() {
  return searchMailingLists("(cn=morna-smb*)");
}

Result<std::optional<entity::AdDistributionList>> DistributionListManager::GetByEmailFromAd(
    const std::string& email) {
  // Escaping keeps characters such as "*" or ")" in the address from being read as filter syntax.
  auto found = searchMailingLists("(mail=" + escapeFilterValue(email) + ")");
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::optional<entity::AdDistributionList>();
  return std::optional<entity::AdDistributionList>(std::move(found->front()));
}

Result<std::optional<entity::AdDistributionList>> DistributionListManager::Get(
    const std::string& name) {
  return iamRead<entity::AdDistributionList>(iam::Read1(*iamAPIClient, name), "Get Mailing List",
                                             iamMailingListToDistributionList);
}

// Works on its arguments alone and makes no call. The result has three forms: an error for a
// forbidden change, an empty optional when nothing needs sending, or the filled edit. The checks
// stand between the steps that fill the message, so a half-filled edit is dropped when one fails.
Result<std::optional<fx::EditDistributionListMessage>>
DistributionListManager::CreateEditDistributionListMessage(
    const std::optional<entity::AdDistributionList>& current,
    const entity::DistributionList& target) {
  fx::EditDistributionListMessage edit;
  // Records whether a field set below is a reason to send the edit. The primary address and the
  // eligibility are filled in without touching it, so a different eligibility travels only with
  // another change.
  bool changed = false;
  *edit.mutable_primary_email() = getMailAddressMessage(current ? current->Email : target.Email);
  edit.set_ad_eligible(static_cast<fx::ADEligibility>(target.EligibleToSend));
  if (current) {
    if (current->Visibility != target.Visibility) {
      edit.set_visibility(static_cast<fx::VisibilityStatus>(target.Visibility));
      changed = true;
    }
    if (current->SecurityGroup != target.SecurityGroup)
      return fail("Can not change the security group status\n.");
  } else {
    // A new list has nothing to compare with, so both settings are sent and the edit always counts
    // as needed.
    edit.set_visibility(static_cast<fx::VisibilityStatus>(target.Visibility));
    edit.set_security_group_setting(static_cast<fx::SecurityGroupSetting>(target.SecurityGroup));
    changed = true;
  }
  // The directory compares addresses without case and keeps its own
  // spelling: an address spelled otherwise is the same address.
  if (!current || !equalsIgnoringCase(current->Email, target.Email)) {
    *edit.mutable_new_primary_email() = getMailAddressMessage(target.Email);
    changed = true;
  }
  if (current && current->KelName != target.KelName)
    return fail("Mailing list name can not be changed\n");
  if (!current || current->DisplayName != target.DisplayName) {
    edit.set_display_name(target.DisplayName);
    changed = true;
  }
  if (!current || current->KelDescription != target.KelDescription) {
    edit.set_description(target.KelDescription);
    changed = true;
  }
  const std::vector<std::string> none;
  // An alias spelled otherwise would be added and removed, and so lost.
  auto toAdd = current ? addressesMissingFrom(target.EmailAliases, current->EmailAliases) : none;
  // The same difference with the arguments swapped. With x and y now and x and z wanted, z is
  // added and y removed. Without a current list both differences stay empty.
  auto toRemove = current ? addressesMissingFrom(current->EmailAliases, target.EmailAliases) : none;
  for (const auto& m : getMailAddressMessages(toAdd)) *edit.add_aliases_to_add() = m;
  for (const auto& m : getMailAddressMessages(toRemove)) *edit.add_aliases_to_remove() = m;
  changed = changed || !toAdd.empty();
  // Removals are not counted in the flag, so they are tested here: dropping one alias and changing
  // nothing else still gives an edit.
  if (!changed && toRemove.empty()) return std::nullopt;
  return edit;
}

Result<void> DistributionListManager::Create(const entity::DistributionList& list, bool wait) {
  // The two layers mean different things: an error says the name could not be checked and ends the
  // creation, while an empty optional says the name is free.
  auto existing = Get(list.KelName);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return fail("List with name {} already exists.\n", list.KelName);
  fx::CreateDistributionListMessage request;
  *request.mutable_primary_email() = getMailAddressMessage(list.Email);
  request.set_name(list.KelName);
  request.set_display_name(list.DisplayName);
  request.set_description(list.KelDescription);
  request.set_visibility(static_cast<fx::VisibilityStatus>(list.Visibility));
  request.set_security_group_setting(static_cast<fx::SecurityGroupSetting>(list.SecurityGroup));
  for (const auto& m : getMailAddressMessages(list.EmailAliases)) *request.add_aliases_to_add() = m;
  // A gRPC client context serves one call only, so each request makes its own.
  grpc::ClientContext ctx;
  return awaitRequest(*ferroxClient, ferroxClient->CreateDistributionList(ctx, request), wait,
                      ferroxWait);
}

Result<void> DistributionListManager::Update(const std::string& name,
                                             const entity::DistributionList& list, bool wait) {
  auto current = Get(name);
  if (!current) return std::unexpected(current.error());
  if (!*current)
    return fail("List with name {} does not exist, so it can not be updated.\n", list.KelName);
  // The provisioning service finds the list by its address; an edit of none
  // would name no list.
  if ((*current)->Email.empty())
    return fail("List with name {} has no address, so it can not be updated.\n", name);
  auto edit = CreateEditDistributionListMessage(*current, list);
  if (!edit) return std::unexpected(edit.error());
  // Nothing differs: this is success, and provisioning is not called even when the caller asked to
  // wait.
  if (!*edit) return {};
  grpc::ClientContext ctx;
  return awaitRequest(*ferroxClient, ferroxClient->EditDistributionList(ctx, **edit), wait,
                      ferroxWait);
}

Result<void> DistributionListManager::Delete(const std::string& name, bool wait) {
  auto current = Get(name);
  if (!current) return std::unexpected(current.error());
  if (!*current) return {};
  // Refers into the answer read before the removal, so the member names are still at hand for the
  // notice below.
  const auto& list = **current;
  // The provisioning service finds a list by its address only: without one the
  // deletion cannot succeed, so the members are not removed for nothing.
  if (list.Email.empty())
    return fail("List with name {} has no address, so it can not be deleted.\n", list.KelName);
  // An empty list skips this step, since modifyMembers would send a request even for no names. If
  // the removal fails, the deletion is not requested.
  if (!list.Members.empty())
    if (auto removed = modifyMembers(list.KelName, list.Members, "del"); !removed) return removed;
  fx::DeleteDistributionListMessage request;
  *request.mutable_primary_email() = getMailAddressMessage(list.Email);
  grpc::ClientContext ctx;
  // The outcome is kept instead of returned at once, so that the notice can be written first.
  auto deleted = awaitRequest(*ferroxClient, ferroxClient->DeleteDistributionList(ctx, request),
                              wait, ferroxWait);
  if (!deleted && !list.Members.empty()) {
    // The list stays, but empty: say what it held, so it can be restored by hand.
    const std::string members = join(list.Members, " ");
    ferroxWait.console.out() << "The distribution list " << list.KelName
                             << " was emptied before its deletion failed; its members were: "
                             << members << "\n"
                             << std::flush;
  }
  return deleted;
}

Result<void> DistributionListManager::modifyMembers(const std::string& name,
                                                    const std::vector<std::string>& names,
                                                    const std::string& action) {
  // Two checks follow each other: the call itself must succeed, then its answer must confirm the
  // names. An error from the second does not mean that nothing changed, as some of the names may
  // have been applied.
  auto answer = iam::ModifyPutMembers1(*iamAPIClient, name, action, names);
  if (!answer) return std::unexpected(answer.error());
  return iam::CheckMemberChange(*answer, names, action, name);
}

Result<void> DistributionListManager::AddMembers(const std::string& name,
                                                 const std::vector<std::string>& names) {
  return modifyMembers(name, names, "add");
}

Result<void> DistributionListManager::RemoveMembers(const std::string& name,
                                                    const std::vector<std::string>& names) {
  return modifyMembers(name, names, "del");
}

void DistributionListManager::TearDown() { adClient->Close(); }

Result<std::unique_ptr<DistributionListManager>> NewDistributionListManager(
    const std::string& adUsername, const std::string& adPassword, const std::string& iamUsername,
    const std::string& iamPassword, FerroxWait ferroxWait, CallLog& calls) {
  // Each step returns its error at once, and the unique pointers release what was opened before
  // it. The constructor takes the clients in another order: IAM, directory, provisioning.
  auto ad = getAdConnection(adUsername, adPassword, calls);
  if (!ad) return std::unexpected(ad.error());
  auto iamClient = getIamApiClient(iamUsername, iamPassword, calls);
  if (!iamClient) return std::unexpected(iamClient.error());
  auto ferrox = manager::getFerroxClient(calls);
  if (!ferrox) return std::unexpected(ferrox.error());
  return std::make_unique<DistributionListManager>(std::move(*iamClient), std::move(*ad),
                                                   std::move(*ferrox), std::move(ferroxWait));
}

}  // namespace ferroxctl
