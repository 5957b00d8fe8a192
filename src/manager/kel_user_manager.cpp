/*
 * Reads and changes users and mailboxes through three connections: the directory for searches, the
 * IAM web service for single records and most changes, and a gRPC provisioning service for what
 * the web service cannot do. Directory reads build an escaped filter and convert the entries
 * found; IAM calls pass through iamRead, iamChange or mailboxIamUpdate, which settle how a status
 * becomes a result. UpdateMailbox joins all three: it reads the current state, works out the
 * address changes and then takes exactly one of the two routes for writing. No state is kept
 * between calls, so each decision rests on a fresh read.
 */
#include "manager/kel_user_manager.hpp"

#include <grpcpp/client_context.h>

#include <algorithm>

#include "manager/connections.hpp"
#include "manager/directory.hpp"
#include "manager/directory_reads.hpp"
#include "manager/iam_answers.hpp"
#include "manager/ldap_escape.hpp"
#include "manager/ldap_values.hpp"
#include "openapi/iam/client.hpp"
#include "openapi/iam/conventions.hpp"
#include "openapi/iam/errors.hpp"
#include "openapi/iam/operations.hpp"
#include "support/console.hpp"
#include "support/text.hpp"

namespace ferroxctl {

KelUserManager::KelUserManager(std::unique_ptr<iam::Client> iamApiClient,
                               std::unique_ptr<FerroxapiClient> ferroxApiClient,
                               std::unique_ptr<DirectoryConnection> adClient, FerroxWait ferroxWait)
    : iamApiClient(std::move(iamApiClient)),
      ferroxApiClient(std::move(ferroxApiClient)),
      adClient(std::move(adClient)),
      ferroxWait(std::move(ferroxWait)) {}

KelUserManager::~KelUserManager() = default;

namespace {

// Keeps three outcomes apart: a failed search is an error, a search without a match is a success
// holding nothing, and a match is converted. `convert` is never called without an entry.
template <typename T, typename Convert>
Result<std::optional<T>> firstAccount(DirectoryConnection& conn, const std::string& filter,
                                      Convert convert) {
  auto entry = getUserAccountEntryFromAd(conn, filter);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::optional<T>();
  return std::optional<T>(convert(**entry));
}

// Escaping keeps characters with a meaning in filters, such as "*" or ")", part of the name, so a
// username cannot widen the search or break the filter.
std::string cnIs(const std::string& username) { return "(cn=" + escapeFilterValue(username) + ")"; }

}  // namespace

Result<std::optional<entity::KelUser>> KelUserManager::GetFromAd(const std::string& username) {
  return firstAccount<entity::KelUser>(*adClient, cnIs(username), ldapEntryToKelUser);
}

namespace {

// Printable ASCII without blanks: for such a name the directory's
// case-ignoring equality is the same as equalsIgnoringCase, with no space
// folding or Unicode normalisation that a comparison here would miss.
bool plainName(std::string_view s) {
  // Bytes above 0x7f fail whether char is signed or not: as negative numbers they fall below the
  // blank, as positive ones they miss the upper bound.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

// Gives one slot per username, in the order of `usernames`; a name passed twice is answered twice.
// Plain names are searched in batches first. A name whose batch answer is not certain to equal
// what GetFromAd would return is asked again on its own, so batching saves searches without
// changing results.
Result<std::vector<std::optional<entity::KelUser>>> KelUserManager::GetManyFromAd(
    const std::vector<std::string>& usernames) {
  std::vector<std::optional<entity::KelUser>> found(usernames.size());
  // Needed beside `found`, where an empty slot could mean either "no such account" or "not
  // answered yet".
  std::vector<bool> settled(usernames.size(), false);
  std::vector<std::size_t> batched;
  for (std::size_t i = 0; i < usernames.size(); ++i)
    if (plainName(usernames[i])) batched.push_back(i);
  // Slices the plain names. If kAccountsPerSearch were 100, then 250 names would give the ranges 0
  // to 99, 100 to 199 and 200 to 249, the last one cut short by the min.
  for (std::size_t start = 0; start < batched.size(); start += kAccountsPerSearch) {
    const std::size_t end = std::min(batched.size(), start + kAccountsPerSearch);
    std::string filter = "(|";
    for (std::size_t k = start; k < end; ++k) filter += cnIs(usernames[batched[k]]);
    filter += ")";
    auto entries = getUserAccountEntriesFromAd(*adClient, filter);
    // One failed search fails the whole call; answers from earlier batches are not returned.
    if (!entries) return std::unexpected(entries.error());
    // Which names each entry answers, by its names as the directory compares them.
    std::vector<int> answers(end - start, 0);
    // Points into `entries`, so the conversion below has to happen before this round of the loop
    // ends.
    std::vector<const LdapEntry*> first(end - start, nullptr);
    bool allPlain = true;
    for (const auto& e : *entries) {
      bool named = false;
      for (const auto& cn : e.GetAttributeValues("cn")) {
        // Such a name may match a requested one by rules that equalsIgnoringCase does not know, so
        // the comparison here cannot be relied on for this batch.
        if (!plainName(cn)) allPlain = false;
        for (std::size_t k = start; k < end; ++k) {
          if (!equalsIgnoringCase(cn, usernames[batched[k]])) continue;
          named = true;
          // Only the first entry is remembered, but every match is counted. A count of two or more
          // means the choice belongs to the directory, so the name is left unsettled.
          if (answers[k - start]++ == 0) first[k - start] = &e;
        }
      }
      // The directory returned this entry for some name of the filter, yet none matches here. The
      // two comparisons disagree, and a name could wrongly be taken as absent.
      if (!named) allPlain = false;
    }
    if (!allPlain) continue;  // each name of this search is asked on its own below
    for (std::size_t k = start; k < end; ++k) {
      if (answers[k - start] > 1) continue;  // the directory's first of several: asked on its own
      // Also settles a name that no entry answered: its slot stays empty and no second search is
      // made for it.
      settled[batched[k]] = true;
      if (first[k - start]) found[batched[k]] = ldapEntryToKelUser(*first[k - start]);
    }
  }
  // Asks singly for names that are not plain, names with several matches and all names of a batch
  // that was given up.
  for (std::size_t i = 0; i < usernames.size(); ++i) {
    if (settled[i]) continue;
    auto one = GetFromAd(usernames[i]);
    if (!one) return std::unexpected(one.error());
    found[i] = std::move(*one);
  }
  return found;
}

// A failed search stays an error and is not reported as "does not exist", which matters to a
// caller about to create the account.
Result<bool> KelUserManager::CheckIfAccountExists(const std::string& kelid) {
  auto user = GetFromAd(kelid);
  if (!user) return std::unexpected(user.error());
  return user->has_value();
}

Result<std::optional<entity::KelUser>> KelUserManager::GetUserByEmail(const std::string& email) {
  std::string value = escapeFilterValue(email);
  // A match in either attribute is enough, so an account is also found by a value that stands only
  // among its proxyAddresses.
  return firstAccount<entity::KelUser>(
      *adClient, "(|(mail=" + value + ")(proxyAddresses=" + value + "))", ldapEntryToKelUser);
}

Result<std::optional<entity::Mailbox>> KelUserManager::GetMailboxFromAd(
    const std::string& username) {
  return firstAccount<entity::Mailbox>(*adClient, cnIs(username), ldapEntryToMailbox);
}

// Runs one search per prefix and appends the results in the order of the prefixes. Overlapping
// prefixes repeat accounts: "a-b-x" is found for both "a" and "a-b". The "*" is added after
// escaping and so stays a wildcard. If one search fails, nothing is returned.
Result<std::vector<entity::Mailbox>> KelUserManager::ListMailboxes(
    const std::vector<std::string>& orgPrefixes) {
  std::vector<entity::Mailbox> mailboxes;
  for (const auto& prefix : orgPrefixes) {
    auto entries =
        getUserAccountEntriesFromAd(*adClient, "(cn=" + escapeFilterValue(prefix) + "-*)");
    if (!entries) return std::unexpected(entries.error());
    for (const auto& e : *entries) mailboxes.push_back(ldapEntryToMailbox(e));
  }
  return mailboxes;
}

Result<std::vector<entity::Mailbox>> KelUserManager::ListSharedMailboxes(
    const std::vector<std::string>& orgPrefixes) {
  std::string filter = "(|";
  // For the prefix "abc" this adds "(&(cn=smb-*-abc)(!(cn=smb-owner-*)))". The exclusion is needed
  // because the first pattern alone also matches names such as "smb-owner-1-abc".
  for (const auto& prefix : orgPrefixes)
    filter += "(&(cn=smb-*-" + escapeFilterValue(prefix) + ")(!(cn=smb-owner-*)))";
  filter += ")";
  auto entries = getUserAccountEntriesFromAd(*adClient, filter);
  if (!entries) return std::unexpected(entries.error());
  std::vector<entity::Mailbox> mailboxes;
  mailboxes.reserve(entries->size());
  for (const auto& e : *entries) mailboxes.push_back(ldapEntryToMailbox(e));
  return mailboxes;
}

void KelUserManager::TearDown() { adClient->Close(); }

namespace {

std::string orEmpty(const std::optional<std::string>& v) { return v.value_or(""); }

// Whether `addresses` hold `address`, compared without case as the directory compares them.
bool holds(const std::vector<std::string>& addresses, const std::string& address) {
  return std::any_of(addresses.begin(), addresses.end(),
                     [&](const std::string& a) { return equalsIgnoringCase(a, address); });
}

// Searched for inside the body of a 409 answer to tell a disabled mailbox from other conflicts. If
// the service words it differently, UpdateMailbox reports an error instead of using the directory.
const std::string kMailboxDisabled = "Service 'Mailbox' is not enabled (state = DISABLED)";

}  // namespace

entity::KelUser iamApiUserToUser(const iam::UserAccount& user) {
  entity::KelUser u;
  u.Username = orEmpty(user.Username);
  u.GivenName = orEmpty(user.GivenName);
  u.FamilyName = orEmpty(user.Sn);
  u.GidNumber = orEmpty(user.GidNumber);
  u.UidNumber = orEmpty(user.UidNumber);
  u.HomeDirectory = orEmpty(user.HomeDirectory);
  u.LoginShell = orEmpty(user.LoginShell);
  // A service without a name still adds an entry, as an empty text, so the count matches the
  // answer.
  for (const auto& service : user.Services.value_or(std::vector<iam::Service>{}))
    u.Services.push_back(orEmpty(service.Name));
  return u;
}

entity::Mailbox iamApiMailboxToMailbox(const iam::Mailbox& mailbox) {
  entity::Mailbox m;
  m.DisplayName = orEmpty(mailbox.DisplayName);
  m.Email = orEmpty(mailbox.Mail);
  // Has to follow the line that sets Email, because the primary address is an input to working out
  // the aliases.
  m.EmailAliases =
      transformProxyAddresses(m.Email, mailbox.ProxyAddresses.value_or(std::vector<std::string>{}));
  m.Visibility = iam::VisibilityFromIsHidden(mailbox.IsHidden);
  m.Quota = iam::QuotaFromText(mailbox.Quota);
  m.GivenName = orEmpty(mailbox.GivenName);
  m.FamilyName = orEmpty(mailbox.Sn);
  m.KelUserBase::Description = orEmpty(mailbox.Description);
  m.HomeDirectory = orEmpty(mailbox.HomeDirectory);
  m.HomeDrive = orEmpty(mailbox.HomeDrive);
  m.LoginShell = orEmpty(mailbox.LoginShell);
  return m;
}

Result<std::optional<entity::KelUser>> KelUserManager::Get(const std::string& username) {
  return iamRead<entity::KelUser>(iam::Read(*iamApiClient, username), "Get User", iamApiUserToUser);
}

// A disabled mailbox, which the service answers with 409, is an error here. UpdateMailbox
// therefore calls ReadMailbox1 itself, to see the status and body.
Result<std::optional<entity::Mailbox>> KelUserManager::GetMailbox(const std::string& username) {
  return iamRead<entity::Mailbox>(iam::ReadMailbox1(*iamApiClient, username), "Get Mailbox",
                                  iamApiMailboxToMailbox);
}

Result<void> KelUserManager::GrantService(const std::string& username, const std::string& service) {
  return iamChange(iam::GrantService1(*iamApiClient, username, service), "Grant Service");
}

Result<void> KelUserManager::AddPersona(const std::string& person, const iam::PersonaNew& persona) {
  return iamChange(iam::CreateUser1(*iamApiClient, person, persona), "Add Persona");
}

// Reads the user first so that removing an unknown one succeeds without a delete request;
// repeating a removal is thus no error. A failed read stops the removal.
Result<void> KelUserManager::RemovePersona(const std::string& username) {
  auto user = Get(username);
  if (!user) return std::unexpected(user.error());
  if (!*user) return {};
  return iamChange(iam::DeleteUser1(*iamApiClient, username), "Remove Persona");
}

Result<void> KelUserManager::sendEditMailbox(const fx::EditMailboxMessage& request, bool wait) {
  // A gRPC client context serves a single call, so each request makes its own.
  grpc::ClientContext ctx;
  return awaitRequest(*ferroxApiClient, ferroxApiClient->EditMailbox(ctx, request), wait,
                      ferroxWait);
}

Result<void> KelUserManager::UpdatePasswords(const std::string& username,
                                             const std::string& ldapPassword,
                                             const std::string& adPassword, bool wait) {
  fx::EditMailboxMessage request;
  request.set_mailbox_kelid(username);
  request.set_ldap_password(ldapPassword);
  request.set_active_directory_password(adPassword);
  // When waiting, the outcome is returned as it is, good or bad. Without waiting, an error is
  // still returned, and only a request that was sent leads to the warning below.
  if (auto sent = sendEditMailbox(request, wait); !sent || wait) return sent;
  ferroxWait.console.out() << "WARNING: a ferrox request is still pending\n" << std::flush;
  return {};
}

// Differs from iamChange only in the error: a refused mailbox update is worded by
// MailboxUpdateError.
Result<void> KelUserManager::mailboxIamUpdate(const std::string& username,
                                              const iam::UpdateMailbox& update) {
  auto answer = iam::ModifyMailbox1(*iamApiClient, username, update);
  if (!answer) return std::unexpected(answer.error());
  if (answer->StatusCode != 200)
    return std::unexpected(iam::MailboxUpdateError(answer->StatusCode, answer->Body));
  return {};
}

// The web service takes one address at a time, so the aliases are built up by making each address
// primary in turn. With aliases A and B and primary P, the mailbox is created with A, then set to
// B, then to P; A and B stay behind as aliases. The steps are not undone: if one fails, the
// mailbox remains with the addresses set so far.
Result<void> KelUserManager::CreateMailbox(const std::string& username,
                                           const entity::Mailbox& mailbox) {
  std::vector<std::string> toSet;
  std::string first = mailbox.Email;
  if (!mailbox.EmailAliases.empty()) {
    first = mailbox.EmailAliases.front();
    toSet.assign(mailbox.EmailAliases.begin() + 1, mailbox.EmailAliases.end());
    toSet.push_back(mailbox.Email);
  }
  iam::Mailbox body;
  body.Description = mailbox.KelUserBase::Description;
  body.DisplayName = mailbox.DisplayName;
  body.Mail = first;
  // A size the IAM web service has no text for is set through provisioning below.
  body.Quota = iam::QuotaText(mailbox.Quota);
  body.IsHidden = iam::IsHiddenText(mailbox.Visibility);
  if (auto created =
          iamChange(iam::CreateMailbox1(*iamApiClient, username, body), "Create Mailbox");
      !created)
    return created;
  for (const auto& address : toSet) {
    iam::UpdateMailbox update;
    update.Mail = address;
    if (auto r = mailboxIamUpdate(username, update); !r) return r;
  }
  // The size went out with the creation, so the provisioning service is not needed.
  if (body.Quota) return {};
  fx::EditMailboxMessage quota;
  quota.set_mailbox_kelid(username);
  // The cast keeps the number and translates nothing, so both quota enums must number their values
  // alike.
  quota.mutable_config()->set_quota(static_cast<fx::QuotaSetting>(mailbox.Quota));
  // Waits in every case, as this method has no parameter to let the caller choose.
  return sendEditMailbox(quota, true);
}

// Brings a mailbox to the desired record. `wait` matters only on the provisioning route; the web
// service route has finished its requests when it returns.
Result<void> KelUserManager::UpdateMailbox(const std::string& username,
                                           const entity::Mailbox& desired, bool wait) {
  // 1. The current state: the IAM record, or the directory's for a disabled mailbox.
  auto answer = iam::ReadMailbox1(*iamApiClient, username);
  if (!answer) return std::unexpected(answer.error());
  bool disabled =
      answer->StatusCode == 409 && answer->Body.find(kMailboxDisabled) != std::string::npos;
  entity::Mailbox current;
  // A 200 answer without JSON falls through to the error below. GetMailbox would report it as
  // nothing, but an update cannot work out its changes without a current state.
  if (answer->StatusCode == 200 && answer->JSON) {
    current = iamApiMailboxToMailbox(*answer->JSON);
  } else if (disabled) {
    auto fromAd = GetMailboxFromAd(username);
    if (!fromAd) return std::unexpected(fromAd.error());
    if (!*fromAd)
      return fail(
          "The mailbox service of {} is disabled and the directory holds no account {}; the "
          "mailbox was not changed\n",
          username, username);
    current = std::move(**fromAd);
  } else {
    return std::unexpected(iam::IamError("Get Mailbox", answer->StatusCode, answer->Body));
  }

  // 2. Address changes. The old primary address is never an address to add
  // (it stays on the mailbox when the primary changes) and is removed only
  // when the desired record drops it. A desired primary that the mailbox
  // does not hold yet is an address to add, set last. An address spelled
  // otherwise is the same address: an alias added and removed in other
  // letters would be lost.
  bool primaryChanges = !desired.Email.empty() && !equalsIgnoringCase(desired.Email, current.Email);
  std::vector<std::string> toAdd = addressesMissingFrom(desired.EmailAliases, current.EmailAliases);
  // A desired alias that is the current primary is already on the mailbox, so it is not an address
  // to add.
  std::erase_if(toAdd, [&](const std::string& a) { return equalsIgnoringCase(a, current.Email); });
  bool primaryIsNew = primaryChanges && !holds(current.EmailAliases, desired.Email);
  if (primaryIsNew && !holds(toAdd, desired.Email)) toAdd.push_back(desired.Email);
  std::vector<std::string> toRemove =
      addressesMissingFrom(current.EmailAliases, desired.EmailAliases);
  // The primary address as it is to be set: the mailbox's own spelling unless it changes.
  const std::string primary = primaryChanges ? desired.Email : current.Email;

  // 3. Whether the provisioning service must do it.
  bool provisioning = !toAdd.empty();
  // The web service can add an address only by making it primary. That suits a new primary: with P
  // current, N desired and alias X new, X and then N are set. It does not suit new aliases under
  // an unchanged primary, nor a primary that is already an alias, so both go through provisioning.
  if (primaryChanges) {
    provisioning = !primaryIsNew;
    if (!primaryIsNew && !holds(desired.EmailAliases, current.Email))
      toRemove.push_back(current.Email);
  }
  std::optional<std::string> quotaText = iam::QuotaText(desired.Quota);
  // Removing an address, a disabled mailbox and a quota without an IAM text each force the
  // provisioning route, even when the addresses alone would not.
  provisioning = provisioning || !toRemove.empty() || disabled || !quotaText;
  // A new primary address set through the provisioning service anyway: the
  // old one the desired record drops goes in the same request, or the next
  // run would find it left as an alias.
  if (provisioning && primaryIsNew && !holds(desired.EmailAliases, current.Email))
    toRemove.push_back(current.Email);

  // 4. Through the provisioning service, with the whole desired configuration.
  if (provisioning) {
    fx::EditMailboxMessage request;
    request.set_mailbox_kelid(username);
    request.set_description(desired.KelUserBase::Description);
    request.set_display_name(desired.DisplayName);
    auto* config = request.mutable_config();
    // An empty desired address means "keep the primary", so the field is left unset.
    if (!desired.Email.empty())
      *config->mutable_new_primary_email() = getMailAddressMessage(primary);
    config->set_quota(static_cast<fx::QuotaSetting>(desired.Quota));
    for (const auto& a : toAdd) *config->add_aliases_to_add() = getMailAddressMessage(a);
    for (const auto& a : toRemove) *config->add_aliases_to_remove() = getMailAddressMessage(a);
    config->set_visibility(static_cast<fx::VisibilityStatus>(desired.Visibility));
    // Returns here, so the web service steps below never run after a provisioning request.
    return sendEditMailbox(request, wait);
  }

  // 5. Through the IAM web service: each new address becomes primary in turn.
  for (const auto& address : toAdd) {
    iam::UpdateMailbox update;
    update.Mail = address;
    if (auto r = mailboxIamUpdate(username, update); !r) return r;
  }
  // The service ignores a change of letter case only; going through another name first makes it
  // one.
  bool starred = false;
  // For "it team" to "IT Team", the name is first set to "IT Team*" and then, by the full update,
  // to "IT Team". A failure of this first step is not reported; it only leaves `starred` false.
  if (current.DisplayName != desired.DisplayName &&
      equalsIgnoringCase(current.DisplayName, desired.DisplayName)) {
    iam::UpdateMailbox star;
    star.DisplayName = desired.DisplayName + "*";
    starred = mailboxIamUpdate(username, star).has_value();
  }
  // Sent even when nothing differs, since the fields are not compared first. It also replaces the
  // starred name, so it has to come last.
  iam::UpdateMailbox full;
  full.Description = desired.KelUserBase::Description;
  full.DisplayName = desired.DisplayName;
  if (!desired.Email.empty()) full.Mail = primary;
  full.Quota = quotaText;
  full.IsHidden = iam::IsHiddenText(desired.Visibility);
  auto updated = mailboxIamUpdate(username, full);
  // The mailbox now shows a name nobody asked for, so the error says so in addition to the cause.
  if (!updated && starred)
    return fail("{}The display name of {} was left as \"{}*\".\n", updated.error().message,
                username, desired.DisplayName);
  return updated;
}

// Opens the web service client, the provisioning client and the directory in this order and stops
// at the first failure; what was opened before is destroyed on return.
Result<std::unique_ptr<KelUserManager>> NewKelUserManager(const std::string& iamUsername,
                                                          const std::string& iamPassword,
                                                          const std::string& adUsername,
                                                          const std::string& adPassword,
                                                          FerroxWait ferroxWait, CallLog& calls) {
  auto iamClient = getIamApiClient(iamUsername, iamPassword, calls);
  if (!iamClient) return std::unexpected(iamClient.error());
  auto ferrox = manager::getFerroxClient(calls);
  if (!ferrox) return std::unexpected(ferrox.error());
  auto ad = getAdConnection(adUsername, adPassword, calls);
  if (!ad) return std::unexpected(ad.error());
  return std::make_unique<KelUserManager>(std::move(*iamClient), std::move(*ferrox), std::move(*ad),
                                          std::move(ferroxWait));
}

}  // namespace ferroxctl
