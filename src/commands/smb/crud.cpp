/*
 * Turns one shared mailbox record into two directory objects, a persona account with a mailbox
 * service and a hidden security group, and keeps them in step with the record. Create and Update
 * derive both from the record with the same two builder functions and then run the ensure steps,
 * which look an object up and create only what is absent. That makes either one repeatable after a
 * run that stopped halfway. The first failure ends an operation and nothing already done is rolled
 * back.
 */
#include "commands/smb/crud.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "commands/smb/processing_state.hpp"
#include "commands/utils/password.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/models.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"

namespace ferroxctl::smb {

// Fails only when no password can be generated; the other fields are plain copies or names derived
// from the record.
Result<entity::Mailbox> mailboxAccountOf(const entity::SharedMailbox& s) {
  entity::Mailbox m;
  m.DisplayName = s.DisplayName;
  m.Email = s.Email;
  m.EmailAliases = s.EmailAliases;
  m.OrgKey = s.OrgKey;
  m.Quota = s.Quota;
  m.Visibility = entity::VisibilityStatus::VISIBLE;
  m.Username = s.GetSmbMailboxKelid();
  // This is the field ensureMailbox passes on as the persona's Memo.
  m.KelUserBase::Description = s.ResourceBase::Description;
  m.PrimaryKelid = s.SharedMailboxOwner;
  auto password = GenerateKELPassword();
  if (!password) return std::unexpected(password.error());
  m.AdPassword = *password;
  m.LdapPassword = *password;
  return m;
}

entity::DistributionList securityGroupOf(const entity::SharedMailbox& s) {
  entity::DistributionList g;
  g.DisplayName = s.DisplayName;
  g.OrgKey = s.OrgKey;
  g.KelName = s.GetSecurityGroupIdentifier();
  // The address follows from the group name, not from the mailbox's own Email: record 12 gives
  // "morna-smb-12@" plus the configured domain.
  g.Email = g.KelName + "@" + settings().organisationMailDomain;
  g.Visibility = entity::VisibilityStatus::HIDDEN;
  g.KelDescription = fmt::format("Security group for: {}", s.ResourceBase::Description);
  g.ResourceBase::Description = g.KelDescription;
  g.OwnerGroup = s.OwnerGroup;
  g.SecurityGroup = entity::SecurityGroupSetting::SECURITY_GROUP_SETTING_TRUE;
  g.EligibleToSend = entity::ADEligibility::ONLY_AD_CAN_SEND;
  g.Identifier = s.Identifier;
  return g;
}

// Checks persona and mailbox service separately, because a persona can exist without its mailbox,
// for instance when an earlier run ended between AddPersona and CreateMailbox. In that case only
// the second step runs. A mailbox that already exists is left as it is; changing it is up to
// Update.
Result<void> Crud::ensureMailbox(const entity::Mailbox& m) {
  auto account = users.Get(m.Username);
  // The outer result tells whether the lookup worked, the inner value whether the account was
  // found. A failed lookup must not pass for an absent account, or the code would try to create a
  // persona that may exist.
  if (!account) return fail("Failed to load person {}\n", account.error().message);
  if (*account) {
    console.out() << fmt::format("Persona already: {} exists, continue\n", m.Username);
  } else {
    console.out() << fmt::format("Persona does not exist yet, creating it {} for user {}.\n",
                                 m.Username, m.PrimaryKelid);
    // Generated apart from the passwords in m, which go to CreateMailbox further down.
    auto password = GenerateKELPassword();
    if (!password) return std::unexpected(password.error());
    iam::PersonaNew persona{
        .InitPasswd = *password, .Memo = m.KelUserBase::Description, .Username = m.Username};
    if (auto r = users.AddPersona(m.PrimaryKelid, persona); !r)
      return fail("Failed to create new person on user: {}\n", r.error().message);
    // Loaded again because account still holds the empty answer of the first lookup, and its
    // Services are read below.
    account = users.Get(m.Username);
    if (!account) return fail("Failed to load user after creation: {}\n", account.error().message);
    if (!*account)
      return fail("Persona {} does not exist after it was created on user {}\n", m.Username,
                  m.PrimaryKelid);
  }
  const auto& services = (*account)->Services;
  if (std::find(services.begin(), services.end(), "Mailbox") != services.end()) {
    console.out() << fmt::format("Mailbox {} for user {} already exists, continue.\n",
                                 m.PrimaryKelid, m.Username);
    return {};
  }
  console.out() << fmt::format("Mailbox {} for user {} does not exist, now creating it.\n",
                               m.Username, m.PrimaryKelid);
  if (auto r = users.CreateMailbox(m.Username, m); !r)
    return fail("Failed to create mailbox {}\n", r.error().message);
  return {};
}

// An existing group is accepted by name alone, without comparing its settings; Update writes those
// afterwards.
Result<void> Crud::ensureSecurityGroup(const entity::DistributionList& g) {
  auto found = lists.Get(g.KelName);
  if (!found)
    return fail("ERROR: failed to load security group of mailing list {}: {}\n", g.Email,
                found.error().message);
  if (*found) {
    console.out() << fmt::format("Security group already {} exists, continue\n", g.KelName);
    return {};
  }
  console.out() << fmt::format("Security group {} does not exist\n", g.KelName);
  if (auto r = lists.Create(g, blockOnFerrox); !r)
    return fail("Error creating distribution list: {}\n", r.error().message);
  return {};
}

// If the group step fails the account stays, and a repeated Create finds it and goes straight on
// to the group.
Result<void> Crud::Create(entity::ResourceData& record) {
  auto& s = smbRecord(record);
  auto m = mailboxAccountOf(s);
  if (!m) return std::unexpected(m.error());
  if (auto r = ensureMailbox(*m); !r) return r;
  return ensureSecurityGroup(securityGroupOf(s));
}

// The id is not used, since the names come from the record. Both ensure steps run before either
// write, so an account or group that has vanished is created again first.
Result<void> Crud::Update(const std::string&, entity::ResourceData& record) {
  auto& s = smbRecord(record);
  auto m = mailboxAccountOf(s);
  if (!m) return std::unexpected(m.error());
  auto g = securityGroupOf(s);
  if (auto r = ensureMailbox(*m); !r) return r;
  if (auto r = ensureSecurityGroup(g); !r) return r;
  if (auto r = users.UpdateMailbox(m->Username, *m, blockOnFerrox); !r)
    return fail("Failed to update mailbox: {}\n", r.error().message);
  if (auto r = lists.Update(g.KelName, g, blockOnFerrox); !r)
    return fail("Failted to update the dbl: {}\n", r.error().message);
  return {};
}

Result<void> Crud::Delete(const std::string&, entity::ResourceData& record) {
  auto& s = smbRecord(record);
  const std::string group = s.GetSecurityGroupIdentifier();
  // The persona is untouched at this point, so the error is passed on as it is.
  if (auto r = lists.Delete(group, blockOnFerrox); !r) return r;
  const std::string account = s.GetSmbMailboxKelid();
  if (auto r = users.RemovePersona(account); !r)
    return fail(
        "The security group {} was deleted but removing the persona {} failed; the shared "
        "mailbox is half deleted: {}\n",
        group, account, r.error().message);
  return {};
}

// The id is the bare number, so "12" addresses "morna-smb-12". The prefix must stay equal to the
// one GetSecurityGroupIdentifier produces, or members would go to a different group than the one
// Create made.
Result<void> MemberChanger::AddMembers(const std::string& id,
                                       const std::vector<std::string>& members) {
  return lists.modifyMembers("morna-smb-" + id, members, "add");
}

Result<void> MemberChanger::RemoveMembers(const std::string& id,
                                          const std::vector<std::string>& members) {
  return lists.modifyMembers("morna-smb-" + id, members, "del");
}

}  // namespace ferroxctl::smb
