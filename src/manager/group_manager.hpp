#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "manager/call_context.hpp"
#include "manager/people_answers.hpp"
#include "rud/people/people.pb.h"
#include "support/error.hpp"

namespace ferroxctl {

class PeopleClient;

/// What one paged listing may bring in all: a service that pages without end
/// is left at a limit instead of filling memory or being asked for ever.
struct ListingLimits {
  std::size_t maxPages = 10'000;
  std::size_t maxEntries = 200'000;
  std::size_t maxBytes = 256 * 1024 * 1024;  // of the pages as they came
};

/// Reads the organisation's groups, their members and their place in the
/// group tree from People. Every call takes a fresh context from `contexts`;
/// service errors are returned unchanged.
class GroupManager {
 public:
  explicit GroupManager(std::unique_ptr<PeopleClient> client, CallContexts contexts);
  ~GroupManager();

  /// Every group, in the service's order (ListGroups, view BASIC, every
  /// page). The first complete listing is kept and answers every later call
  /// for the manager's life; a failed one is asked again next time.
  Result<std::vector<rud::people::Group>> List();
  /// Every group with its direct members (ListGroups, view INCLUDE_MEMBERS,
  /// every page).
  Result<std::vector<rud::people::Group>> ListWithMembers();
  /// Every user the service lists (ListUsers without a filter, every page).
  Result<std::vector<rud::people::User>> ListAllUsers();
  /// One group by full name.
  Result<rud::people::Group> Get(const std::string& name, rud::people::Group::View view);
  /// The groups of the given full names, in the order the service answers.
  Result<std::vector<rud::people::Group>> BatchGet(const std::vector<std::string>& names);
  /// The member users of the group with the bare identifier; with subgroups,
  /// the members of every group below it too.
  Result<std::vector<rud::people::User>> GetMembersOfGroup(const std::string& groupIdentifier,
                                                           bool includeMembersOfSubgroups);
  /// The same, the group and its direct members taken from `known` where it
  /// holds them (without subgroups; `known` is not used with them).
  Result<std::vector<rud::people::User>> GetMembersOfGroup(const std::string& groupIdentifier,
                                                           bool includeMembersOfSubgroups,
                                                           const PeopleAnswers& known);
  /// The groups of these bare identifiers and their direct members, asked
  /// GroupsPerCall groups at a time: one BatchGetGroup (view unspecified, as
  /// GetMembersOfGroup without subgroups asks) and one ListUsers whose
  /// transitive filter names the groups that have members (every page), its
  /// users keyed by resource name. A failed call, a group or user the
  /// answers lack, or a name answered twice is left out, so that
  /// GetMembersOfGroup asks for it on its own just as without the answers.
  PeopleAnswers PrefetchMembersOfGroups(const std::vector<std::string>& groupIdentifiers);
  /// The ancestor chain of `groupName`, the group included (see
  /// GetParentGroupNamesForGroup).
  Result<std::vector<std::string>> GetParentGroupNamesOfGroup(const std::string& groupName);
  /// The users of the given resource names, in the same order; the first
  /// failing lookup fails the whole operation.
  Result<std::vector<rud::people::User>> GetUsers(const std::vector<std::string>& memberNames);
  /// The same, each user that `known` holds taken from there.
  Result<std::vector<rud::people::User>> GetUsers(const std::vector<std::string>& memberNames,
                                                  const PeopleAnswers& known);

  /// Groups named in one prefetching call: a batch a real service accepts.
  static constexpr std::size_t GroupsPerCall = 100;

  /// The limits of every paged listing (ListGroups, ListUsers); one passed
  /// fails the listing with a message naming it.
  ListingLimits Listings;

 private:
  Result<std::vector<rud::people::Group>> listGroups(rud::people::Group::View view);
  Result<std::vector<rud::people::User>> listUsers(const rud::people::ListUsersRequest& request);

  std::unique_ptr<PeopleClient> client_;
  CallContexts contexts_;
  std::mutex listedMutex_;
  std::optional<std::vector<rud::people::Group>> listed_;
};

/// Finds People users by account name.
class UserManager {
 public:
  explicit UserManager(std::unique_ptr<PeopleClient> client, CallContexts contexts);
  ~UserManager();
  /// The first user the service lists for `username`.
  Result<rud::people::User> GetUserByUsername(const std::string& username);

 private:
  std::unique_ptr<PeopleClient> client_;
  CallContexts contexts_;
};

}  // namespace ferroxctl
