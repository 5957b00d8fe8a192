#include "commands/mailbox/processor.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "commands/utils/caches.hpp"
#include "commands/utils/mail_utils.hpp"
#include "commands/utils/password.hpp"
#include "manager/group_manager.hpp"
#include "support/field_rules.hpp"
#include "support/text.hpp"

namespace ferroxctl::mailbox {
namespace {

// Keeps the order of first appearance and compares exactly, so spellings that differ in case count
// as different. Repeats within `more` are dropped too, since `into` grows during the loop.
void appendNew(std::vector<std::string>& into, const std::vector<std::string>& more) {
  for (const auto& v : more)
    if (std::find(into.begin(), into.end(), v) == into.end()) into.push_back(v);
}

}  // namespace

GeneratedAddresses GenerateAddresses(const std::vector<DomainInformation>& domains,
                                     const std::string& local, const std::string& prestige) {
  GeneratedAddresses out;
  bool chosen = false;
  for (const auto& d : domains) {
    std::vector<std::string> here;
    auto add = [&](const std::string& domain) {
      here.push_back(lowerAscii(local + "@" + domain));
      if (d.PrestigeAlias) here.push_back(lowerAscii(prestige + "@" + domain));
    };
    add(d.Domain);
    for (const auto& alias : d.AliasDomains) add(alias);
    std::string candidate = lowerAscii((d.PrestigeAlias ? prestige : local) + "@" + d.Domain);
    // `chosen` makes the first domain win whatever its priority: out.priority starts at 0, so a
    // first domain with priority 0 would otherwise never be taken. After that only a strictly
    // higher value replaces it.
    if (!chosen || d.PrimaryMailPriority > out.priority) {
      out.primary = candidate;
      out.priority = d.PrimaryMailPriority;
      chosen = true;
    }
    appendNew(out.all, here);
  }
  return out;
}

// Fields not touched here, such as display name, passwords and visibility, stay those of `into`,
// the mailbox that was computed first.
void mergeMailbox(entity::Mailbox& into, const entity::Mailbox& other) {
  appendNew(into.EmailAliases, other.EmailAliases);
  // std::max compares the enumerators, so larger quotas need larger values in QuotaSetting.
  into.Quota = std::max(into.Quota, other.Quota);
  if (other.PrimaryEmailPriority > into.PrimaryEmailPriority) {
    into.Email = other.Email;
    into.PrimaryEmailPriority = other.PrimaryEmailPriority;
  }
  appendNew(into.ReasonForMailbox, other.ReasonForMailbox);
}

Result<entity::Mailbox> ProcessorImpl::mailboxOf(const std::string& user, const MailConfig& c,
                                                 const std::string& group,
                                                 const ProcessingStateImpl& state) {
  auto account = accounts.Get(user);
  if (!account) return std::unexpected(account.error());
  if (!*account) return fail("ERROR: could not find user with username {}\n", user);
  const entity::KelUser& owner = **account;
  entity::Mailbox m;
  m.Username = fmt::format("{}-{}", lowerAscii(c.OrgKey), user);
  std::string prestige = ReplaceSpecialCharacters(owner.GivenName + "." + owner.FamilyName);
  auto special = state.specialMailConfig.find(m.Username);
  bool hasSpecial = special != state.specialMailConfig.end();
  if (hasSpecial && !special->second.PrestigeName.empty()) prestige = special->second.PrestigeName;
  auto ad = GenerateKELPassword();
  if (!ad) return std::unexpected(ad.error());
  auto ldap = GenerateKELPassword();
  if (!ldap) return std::unexpected(ldap.error());
  auto addresses = GenerateAddresses(c.Domains, user, prestige);
  for (const auto& address : addresses.all)
    if (!fields::rules::isEmailAddress(address))
      return fail(
          "the name \"{} {}\" of {} gives the address \"{}\", which is not a mail address\n",
          owner.GivenName, owner.FamilyName, user, address);
  std::int64_t quota = c.MailboxQuota;
  m.Visibility = entity::VisibilityStatus::VISIBLE;
  if (hasSpecial) {
    const SpecialMailConfig& s = special->second;
    quota = std::max(quota, s.Quota);
    addresses.all.insert(addresses.all.end(), s.Aliases.begin(), s.Aliases.end());
    if (!s.PrimaryEmail.empty() && std::find(addresses.all.begin(), addresses.all.end(),
                                             s.PrimaryEmail) != addresses.all.end()) {
      addresses.primary = s.PrimaryEmail;
      addresses.priority = 9;
    }
    if (s.HiddenInKelAddressBook) m.Visibility = entity::VisibilityStatus::HIDDEN;
  }
  m.PrimaryKelid = user;
  m.GivenName = owner.GivenName;
  m.FamilyName = owner.FamilyName;
  m.DisplayName = fmt::format("{} {} ({})", owner.GivenName, owner.FamilyName, c.DisplayNameSuffix);
  m.KelUserBase::Description = c.DisplayNameSuffix + " Mailbox fuer Vereinsarbeit";
  m.OrgKey = c.OrgKey;
  m.Email = addresses.primary;
  m.EmailAliases = addresses.all;
  m.PrimaryEmailPriority = addresses.priority;
  m.Quota = GetQuotaSetting(quota);
  m.AdPassword = std::move(*ad);
  m.LdapPassword = std::move(*ldap);
  m.ReasonForMailbox = {group};
  return m;
}

void ProcessorImpl::prefetchAccounts(const ProcessingStateImpl& state,
                                     const std::vector<rud::people::Group>& all) {
  std::vector<std::string> users;
  for (const auto& service : state.mailServiceConfig)
    for (const auto& group : service.MemberGroups) {
      if (!GetResultingMailConfigurationForGroup(state.globalMailConfig, state.mailServiceConfig,
                                                 group, false, all))
        return (void)accounts.Prefetch(users);
      auto members = memberships.Get(group, true);
      if (!members) return (void)accounts.Prefetch(users);
      users.insert(users.end(), members->begin(), members->end());
    }
  (void)accounts.Prefetch(users);
}

Result<std::vector<syncer::ProcessingWarning>> ProcessorImpl::Process(
    syncer::ResourceProcessingState& s) {
  ProcessingStateImpl& state = mailboxState(s);
  auto all = groups.List();
  if (!all) return fail("Failed to load groups: {}\n", all.error().message);
  prefetchAccounts(state, *all);
  std::vector<syncer::ProcessingWarning> warnings;
  std::map<std::string, std::shared_ptr<entity::Mailbox>> computed;
  for (const auto& service : state.mailServiceConfig) {
    for (const auto& group : service.MemberGroups) {
      auto config = GetResultingMailConfigurationForGroup(
          state.globalMailConfig, state.mailServiceConfig, group, false, *all);
      if (!config)
        return fail("Failed to generate mail config: group {}: {}\n", group,
                    config.error().message);
      auto members = memberships.Get(group, true);
      if (!members)
        return fail("Failed to load group members: group {}: {}\n", group, members.error().message);
      for (const auto& user : *members) {
        auto m = mailboxOf(user, *config, group, state);
        if (!m) {
          warnings.push_back({fmt::format("Sipping one mailbox: Error generating mailbox data {}\n",
                                          m.error().message),
                              user});
          continue;
        }
        auto [at, fresh] = computed.try_emplace(m->Username, nullptr);
        if (fresh)
          at->second = std::make_shared<entity::Mailbox>(std::move(*m));
        else
          mergeMailbox(*at->second, *m);
      }
    }
  }
  for (auto& [name, m] : computed) std::erase(m->EmailAliases, m->Email);
  state.mailboxes = std::move(computed);
  return warnings;
}

}  // namespace ferroxctl::mailbox
