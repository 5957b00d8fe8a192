/*
 * Answers repeated questions about groups, users and accounts from maps and asks the managers only
 * on a miss. Single lookups go through one helper and account prefetches through another, and both
 * fill the same maps, so a prefetched name is an ordinary hit later. The two mailbox functions
 * combine these caches: the first gathers in few searches the names that the second then checks
 * one by one.
 */
#include "commands/utils/caches.hpp"

#include <fmt/format.h>

#include <set>

#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"

namespace ferroxctl {
namespace {

// The one lookup rule of every cache: a stored value answers, a miss asks
// `fetch` and stores only what succeeded.
template <typename Value, typename Fetch>
Result<Value> cached(std::map<std::string, Value>& entries, const std::string& key, Fetch fetch) {
  // A stored "no such account" (false or an empty optional) is a hit as well, so it is not asked
  // again.
  if (auto hit = entries.find(key); hit != entries.end()) return hit->second;
  Result<Value> fetched = fetch();
  if (!fetched) return std::unexpected(fetched.error());
  return entries.emplace(key, std::move(*fetched)).first->second;
}

// Stores the directory's account of every name not yet known, asked in few
// searches (KelUserManager::GetManyFromAd), as `convert` makes it a value.
template <typename Value, typename Convert>
Result<void> prefetched(std::map<std::string, Value>& entries, KelUserManager& manager,
                        const std::vector<std::string>& usernames, Convert convert) {
  std::vector<std::string> unknown;
  std::set<std::string> asked;
  // Repeated names are dropped too: with bob stored, the list ann, bob, ann leaves a single ann to
  // ask for.
  for (const auto& name : usernames)
    if (!entries.contains(name) && asked.insert(name).second) unknown.push_back(name);
  if (unknown.empty()) return {};
  auto found = manager.GetManyFromAd(unknown);
  if (!found) return std::unexpected(found.error());
  // Pairs by position, which needs GetManyFromAd to give one answer per name in the order asked.
  // This is reached only when the whole call succeeded, so a failed prefetch stores nothing.
  for (std::size_t i = 0; i < unknown.size(); ++i)
    entries.emplace(std::move(unknown[i]), convert((*found)[i]));
  return {};
}

std::string membershipKey(const std::string& groupIdentifier, bool includeSubgroups) {
  // fmt writes the flag as true or false, so group g1 has the keys g1-includeSubgroups-false and
  // g1-includeSubgroups-true, and a direct member list is never served for a nested one.
  return fmt::format("{}-includeSubgroups-{}", groupIdentifier, includeSubgroups);
}

}  // namespace

Result<std::vector<std::string>> GroupMembershipCache::Get(const std::string& groupIdentifier,
                                                           bool includeSubgroups) {
  return cached(entries_, membershipKey(groupIdentifier, includeSubgroups),
                [&]() -> Result<std::vector<std::string>> {
                  auto users =
                      manager_.GetMembersOfGroup(groupIdentifier, includeSubgroups, known_);
                  if (!users) return std::unexpected(users.error());
                  std::vector<std::string> names;
                  names.reserve(users->size());
                  for (const auto& u : *users) names.push_back(u.username());
                  return names;
                });
}

void GroupMembershipCache::PrefetchDirectMembers(const std::vector<std::string>& groupIdentifiers) {
  std::vector<std::string> unknown;
  for (const auto& id : groupIdentifiers)
    if (!entries_.contains(membershipKey(id, false))) unknown.push_back(id);
  if (unknown.empty()) return;
  PeopleAnswers answers = manager_.PrefetchMembersOfGroups(unknown);
  // The answers go into known_, not into entries_, so a group counts as stored only after Get has
  // put its member list together. merge keeps answers already held and adds the new ones.
  known_.groups.merge(answers.groups);
  known_.users.merge(answers.users);
}

Result<rud::people::User> UserCache::Get(const std::string& username) {
  return cached(entries_, username, [&] { return manager_.GetUserByUsername(username); });
}

Result<bool> KelUserAccountExistsCache::Check(const std::string& username) {
  return cached(entries_, username, [&] { return manager_.CheckIfAccountExists(username); });
}

Result<void> KelUserAccountExistsCache::Prefetch(const std::vector<std::string>& usernames) {
  return prefetched(entries_, manager_, usernames,
                    [](std::optional<entity::KelUser>& user) { return user.has_value(); });
}

Result<std::optional<entity::KelUser>> KelUserAccountCache::Get(const std::string& username) {
  return cached(entries_, username, [&] { return manager_.GetFromAd(username); });
}

Result<void> KelUserAccountCache::Prefetch(const std::vector<std::string>& usernames) {
  // The lambda moves the account out of the answer list, which is not read again.
  return prefetched(entries_, manager_, usernames,
                    [](std::optional<entity::KelUser>& user) { return std::move(user); });
}

Result<std::optional<entity::KelUser>> KelUserByEmailCache::Get(const std::string& email) {
  return cached(entries_, email, [&] { return manager_.GetUserByEmail(email); });
}

Result<void> PrefetchMailboxUsernames(
    GroupMembershipCache& cache, KelUserAccountExistsCache& userCache,
    const std::vector<std::pair<std::string, std::string>>& groupsWithOrgKey, bool useKelid) {
  std::vector<std::pair<std::string, std::string>> accountAndUser;
  for (const auto& [groupIdentifier, orgKey] : groupsWithOrgKey) {
    // This also stores the member lists, with subgroups as GetMailboxUsernamesForGroup asks for
    // them, so that function needs no membership call for these groups.
    auto members = cache.Get(groupIdentifier, true);
    if (!members) return std::unexpected(members.error());
    for (const auto& user : *members)
      accountAndUser.emplace_back(fmt::format("{}-{}", orgKey, user), user);
  }
  std::vector<std::string> accounts;
  accounts.reserve(accountAndUser.size());
  for (const auto& pair : accountAndUser) accounts.push_back(pair.first);
  if (auto done = userCache.Prefetch(accounts); !done) return done;
  // Without useKelid the bare user names are never checked, so nothing more needs fetching.
  if (!useKelid) return {};
  // The user name itself is checked only where the organisation's account is missing.
  std::vector<std::string> own;
  // This second search depends on the answers of the first: if morna-ann is missing, ann is
  // searched for; if morna-bob exists, bob is not. With nothing left over, the last prefetch ends
  // without a search.
  for (const auto& [account, user] : accountAndUser) {
    auto exists = userCache.Check(account);  // known by now: no search
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) own.push_back(user);
  }
  return userCache.Prefetch(own);
}

Result<MailboxUsernames> GetMailboxUsernamesForGroup(GroupMembershipCache& cache,
                                                     KelUserAccountExistsCache& userCache,
                                                     const std::string& groupIdentifier,
                                                     const std::string& orgKey, bool useKelid) {
  auto members = cache.Get(groupIdentifier, true);
  if (!members) return std::unexpected(members.error());
  MailboxUsernames result;
  // Each member lands in exactly one list. With key morna and members ann, bob and zoe, where the
  // accounts morna-ann and bob exist, members becomes morna-ann, bob and notFound becomes zoe;
  // without useKelid bob goes to notFound too.
  for (const auto& user : *members) {
    std::string account = fmt::format("{}-{}", orgKey, user);
    // This works without the prefetch as well; each unknown name then costs a lookup of its own.
    auto exists = userCache.Check(account);
    if (!exists) return std::unexpected(exists.error());
    if (*exists) {
      result.members.push_back(std::move(account));
      continue;
    }
    if (useKelid) {
      auto own = userCache.Check(user);
      if (!own) return std::unexpected(own.error());
      if (*own) {
        result.members.push_back(user);
        continue;
      }
    }
    result.notFound.push_back(user);
  }
  return result;
}

}  // namespace ferroxctl
