#pragma once

// Per-run caches in front of the People service and the institution's
// directory, so a sync asks each question once however many records share a
// group or a member. A hit never calls; a failure is not stored, so the next
// lookup of the same key asks again. Single-threaded; nothing is ever evicted.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "entity/records.hpp"
#include "manager/people_answers.hpp"
#include "rud/people/people.pb.h"
#include "support/error.hpp"

namespace ferroxctl {

class GroupManager;
class UserManager;
class KelUserManager;

/// The People user names of a group's members, by group and subgroup flag.
class GroupMembershipCache {
 public:
  explicit GroupMembershipCache(GroupManager& manager) : manager_(manager) {}
  /// The user name of every member, in the service's order. Keyed on
  /// "<groupIdentifier>-includeSubgroups-<true|false>" with the identifier as passed.
  Result<std::vector<std::string>> Get(const std::string& groupIdentifier, bool includeSubgroups);
  /// Asks People for these groups and their direct members, many groups a
  /// call (GroupManager::PrefetchMembersOfGroups), so that Get without
  /// subgroups takes them from the answers; what they lack is still asked
  /// then, on its own. Never fails: a failed call leaves its part to Get.
  void PrefetchDirectMembers(const std::vector<std::string>& groupIdentifiers);

 private:
  GroupManager& manager_;
  std::map<std::string, std::vector<std::string>> entries_;
  PeopleAnswers known_;
};

/// People user records by user name.
class UserCache {
 public:
  explicit UserCache(UserManager& manager) : manager_(manager) {}
  Result<rud::people::User> Get(const std::string& username);

 private:
  UserManager& manager_;
  std::map<std::string, rud::people::User> entries_;
};

/// Whether the institution's directory holds an account, by account name.
class KelUserAccountExistsCache {
 public:
  explicit KelUserAccountExistsCache(KelUserManager& manager) : manager_(manager) {}
  Result<bool> Check(const std::string& username);
  /// Answers the names not yet known in few directory searches
  /// (KelUserManager::GetManyFromAd), so that Check finds them here.
  Result<void> Prefetch(const std::vector<std::string>& usernames);

 private:
  KelUserManager& manager_;
  std::map<std::string, bool> entries_;
};

/// Institution accounts by account name; nothing for an account that does not exist.
class KelUserAccountCache {
 public:
  explicit KelUserAccountCache(KelUserManager& manager) : manager_(manager) {}
  Result<std::optional<entity::KelUser>> Get(const std::string& username);
  /// Answers the names not yet known in few directory searches
  /// (KelUserManager::GetManyFromAd), so that Get finds them here.
  Result<void> Prefetch(const std::vector<std::string>& usernames);

 private:
  KelUserManager& manager_;
  std::map<std::string, std::optional<entity::KelUser>> entries_;
};

/// Institution accounts by mail or proxy address, keyed on the address as
/// given; nothing for an address no account holds.
class KelUserByEmailCache {
 public:
  explicit KelUserByEmailCache(KelUserManager& manager) : manager_(manager) {}
  Result<std::optional<entity::KelUser>> Get(const std::string& email);

 private:
  KelUserManager& manager_;
  std::map<std::string, std::optional<entity::KelUser>> entries_;
};

/// The account names to use as members of a group's mailbox objects.
struct MailboxUsernames {
  std::vector<std::string> members;   // accounts found
  std::vector<std::string> notFound;  // user names without an account
};

/// Looks up in `userCache`, in few searches, every account name that
/// GetMailboxUsernamesForGroup will check for these groups (each with its
/// organisation key), so that it finds them there.
Result<void> PrefetchMailboxUsernames(
    GroupMembershipCache& cache, KelUserAccountExistsCache& userCache,
    const std::vector<std::pair<std::string, std::string>>& groupsWithOrgKey, bool useKelid);

/// For every member of the group and its subgroups, in order: the account
/// "<orgKey>-<user name>" when it exists; else, with `useKelid`, the user
/// name itself when an account of that name exists; else the user name goes
/// to `notFound`. The first error of either cache ends it.
Result<MailboxUsernames> GetMailboxUsernamesForGroup(GroupMembershipCache& cache,
                                                     KelUserAccountExistsCache& userCache,
                                                     const std::string& groupIdentifier,
                                                     const std::string& orgKey, bool useKelid);

}  // namespace ferroxctl
