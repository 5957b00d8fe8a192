/*
 * Answers repeated questions about groups, users and accounts from maps, calling the managers on a
 * miss alone. Every cache's lookup goes through cached(), differing in its key and in the call it
 * makes. GetMailboxUsernamesForGroup builds on two of them, so asking again for the same group
 * reuses both the member list and the account answers.
 */
#include "commands/utils/caches.hpp"

#include <fmt/format.h>

#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"

namespace ferroxctl {
namespace {

// The one lookup rule of every cache: a stored value answers, a miss asks
// `fetch` and stores only what succeeded.
template <typename Value, typename Fetch>
Result<Value> cached(std::map<std::string, Value>& entries, const std::string& key, Fetch fetch) {
  if (auto hit = entries.find(key); hit != entries.end()) return hit->second;
  Result<Value> fetched = fetch();
  if (!fetched) return std::unexpected(fetched.error());
  return entries.emplace(key, std::move(*fetched)).first->second;
}

}  // namespace

Result<std::vector<std::string>> GroupMembershipCache::Get(const std::string& groupIdentifier,
                                                           bool includeSubgroups) {
  // The flag is part of the key because the two answers can differ for one group: abc is stored
  // under abc-includeSubgroups-true and abc-includeSubgroups-false.
  auto key = fmt::format("{}-includeSubgroups-{}", groupIdentifier, includeSubgroups);
  return cached(entries_, key, [&]() -> Result<std::vector<std::string>> {
    auto users = manager_.GetMembersOfGroup(groupIdentifier, includeSubgroups);
    if (!users) return std::unexpected(users.error());
    std::vector<std::string> names;
    names.reserve(users->size());
    for (const auto& u : *users) names.push_back(u.username());
    return names;
  });
}

Result<rud::people::User> UserCache::Get(const std::string& username) {
  return cached(entries_, username, [&] { return manager_.GetUserByUsername(username); });
}

Result<bool> KelUserAccountExistsCache::Check(const std::string& username) {
  return cached(entries_, username, [&] { return manager_.CheckIfAccountExists(username); });
}

// An empty optional is a success, so an account that does not exist is stored as well and not
// searched again.
Result<std::optional<entity::KelUser>> KelUserAccountCache::Get(const std::string& username) {
  return cached(entries_, username, [&] { return manager_.GetFromAd(username); });
}

// The map compares exactly, so one address in two spellings makes two entries and two searches.
Result<std::optional<entity::KelUser>> KelUserByEmailCache::Get(const std::string& email) {
  return cached(entries_, email, [&] { return manager_.GetUserByEmail(email); });
}

Result<MailboxUsernames> GetMailboxUsernamesForGroup(GroupMembershipCache& cache,
                                                     KelUserAccountExistsCache& userCache,
                                                     const std::string& groupIdentifier,
                                                     const std::string& orgKey, bool useKelid) {
  auto members = cache.Get(groupIdentifier, true);
  if (!members) return std::unexpected(members.error());
  MailboxUsernames result;
  for (const auto& user : *members) {
    std::string account = fmt::format("{}-{}", orgKey, user);
    auto exists = userCache.Check(account);
    // An error discards the names gathered so far, but answers already cached stay for the next
    // call.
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
    // The plain user name is recorded, without the orgKey prefix: jdoe, not abc-jdoe.
    result.notFound.push_back(user);
  }
  return result;
}

}  // namespace ferroxctl
