#pragma once

#include <optional>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "manager/directory.hpp"
#include "support/error.hpp"

namespace ferroxctl {

/// Attributes read for groups, lists and contacts, in request order.
const std::vector<std::string>& GeneralAdFields();
/// Attributes read for accounts and mailboxes, in request order.
const std::vector<std::string>& KelUserADAttributes();

/// The custom-groups container: "OU=Custom," + the lists container.
std::string customGroupsContainer();
/// The distinguished name of the contact for `email` ("CN=<email>,<contacts
/// container>", the address escaped as a DN value).
std::string contactDn(const std::string& email);

// Every search sends one request and answers in the directory's order, with
// the directory's error unchanged. `searchStr` is a complete, parenthesised
// filter whose values the caller has escaped (escapeFilterValue).

/// Groups one level below the lists container matching "(objectClass=group)" and `searchStr`.
Result<std::vector<entity::AdDistributionList>> searchMailingListThroughLdap(
    DirectoryConnection& conn, const std::string& searchStr);
/// Contacts in the contacts container's subtree matching "(objectClass=contact)" and `searchStr`.
Result<std::vector<entity::AdContact>> searchContactsThroughLdap(DirectoryConnection& conn,
                                                                 const std::string& searchStr);
/// Raw account entries below the directory root:
/// "(&(objectClass=user)(objectClass=person)" + searchStr + ")".
Result<std::vector<LdapEntry>> getUserAccountEntriesFromAd(DirectoryConnection& conn,
                                                           const std::string& searchStr);
/// The first of getUserAccountEntriesFromAd, nothing when there is none.
Result<std::optional<LdapEntry>> getUserAccountEntryFromAd(DirectoryConnection& conn,
                                                           const std::string& searchStr);

// Entry to record. Unreadable or absent values never fail: they read as
// empty text, an unset time or the defaults below.

/// `HIDDEN` when "msExchHideFromAddressLists" is exactly "TRUE", else `VISIBLE`.
entity::VisibilityStatus ldapEntryToVisibility(const LdapEntry& entry);
/// DisplayName, Email, EmailAliases (proxy addresses through the alias
/// filter), Visibility; OrgKey stays empty.
void ldapEntryToMailbase(const LdapEntry& entry, entity::MailBase& out);
/// Every "member" reduced to its account name. A member whose name has
/// another form (see getUsernameFromLdapIdentifier) is left out: the tool
/// did not create it and cannot name it towards the IAM web service.
void ldapEntryToMembershipBase(const LdapEntry& entry, entity::MembershipBase& out);
void ldapEntryToKelFields(const LdapEntry& entry, entity::KelFields& out);
void ldapEntryToAdFields(const LdapEntry& entry, entity::AdFields& out);
void ldapEntryToKelUserBase(const LdapEntry& entry, entity::KelUserBase& out);
/// "mDBUseDefaults" "TRUE" → 5 GB; "mDBStorageQuota" 163840 → 200 MB,
/// 819200 → 1 GB, 9728000 → 10 GB, 14592000 → 15 GB; anything else 1 GB.
entity::QuotaSetting ldapEntryToMailboxQuota(const LdapEntry& entry);

entity::AdContact ldapEntryToContactObject(const LdapEntry& entry);
/// Also the list number and security-group setting from the name patterns.
entity::AdDistributionList ldapEntryToDistributionList(const LdapEntry& entry);
entity::AdKelGroup ldapEntryToGroup(const LdapEntry& entry);
entity::Mailbox ldapEntryToMailbox(const LdapEntry& entry);
/// An account as read from the directory (no services).
entity::KelUser ldapEntryToKelUser(const LdapEntry& entry);

}  // namespace ferroxctl
