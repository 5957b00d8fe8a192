#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "manager/call_context.hpp"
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

  /// Every group, in the service's order (one ListGroups call, view BASIC).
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
  /// The ancestor chain of `groupName`, the group included (see
  /// GetParentGroupNamesForGroup).
  Result<std::vector<std::string>> GetParentGroupNamesOfGroup(const std::string& groupName);
  /// The users of the given resource names, in the same order; the first
  /// failing lookup fails the whole operation.
  Result<std::vector<rud::people::User>> GetUsers(const std::vector<std::string>& memberNames);

  /// The limits of every paged listing (ListGroups, ListUsers); one passed
  /// fails the listing with a message naming it.
  ListingLimits Listings;

 private:
  Result<std::vector<rud::people::Group>> listGroups(rud::people::Group::View view);

  std::unique_ptr<PeopleClient> client_;
  CallContexts contexts_;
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
