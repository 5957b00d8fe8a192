#include "manager/group_manager.hpp"

#include <grpcpp/client_context.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "manager/group_utils.hpp"
#include "servis/rud/people/client.hpp"

namespace ferroxctl {
namespace {

namespace people = ::rud::people;

template <typename T>
std::vector<T> toVector(const google::protobuf::RepeatedPtrField<T>& field) {
  // Copies the elements, so the result does not depend on the lifetime of the reply.
  return {field.begin(), field.end()};
}

// A listing is answered page by page when the service decides so: a reply
// with a next-page token is only part of the answer, and a part taken for the
// whole would make a sync plan removals. The pages are read to the end; a
// token that comes back again is an error rather than an endless loop, and
// so is a listing that passes its limits.
template <typename Item, typename Request, typename Call, typename Items>
Result<std::vector<Item>> readAllPages(Request request, Call call, Items items,
                                       const ListingLimits& limits) {
  std::vector<Item> all;
  std::set<std::string> tokens;
  std::size_t bytes = 0;
  for (std::size_t pages = 1;; ++pages) {
    auto reply = call(request);
    if (!reply) return std::unexpected(reply.error());
    bytes += reply->ByteSizeLong();
    if (bytes > limits.maxBytes)
      return fail("the People service's listing passed its limit of {} bytes", limits.maxBytes);
    if (static_cast<std::size_t>(items(*reply)->size()) > limits.maxEntries - all.size())
      return fail("the People service's listing passed its limit of {} entries", limits.maxEntries);
    for (auto& item : *items(*reply)) all.push_back(std::move(item));
    const std::string& next = reply->next_page_token();
    if (next.empty()) return all;
    if (pages == limits.maxPages)
      return fail("the People service's listing passed its limit of {} pages", limits.maxPages);
    if (!tokens.insert(next).second)
      return fail("the People service repeated the page token \"{}\" of a listing", next);
    request.set_page_token(next);
  }
}

// Adds the entries of an answer that `wanted` names to `into`, by name. A name
// the answer holds twice is not settled by it and is left out.
template <typename Items, typename Item>
void keepByName(Items& answered, const std::set<std::string>& wanted,
                std::map<std::string, Item>& into) {
  std::map<std::string, Item> found;
  std::set<std::string> twice;
  for (auto& item : answered) {
    std::string name = item.name();
    if (wanted.contains(name) && !found.try_emplace(name, std::move(item)).second)
      twice.insert(std::move(name));
  }
  for (const auto& name : twice) found.erase(name);
  into.merge(found);
}

}  // namespace

GroupManager::GroupManager(std::unique_ptr<PeopleClient> client, CallContexts contexts)
    : client_(std::move(client)), contexts_(std::move(contexts)) {}
GroupManager::~GroupManager() = default;

Result<std::vector<people::Group>> GroupManager::List() {
  // The parts of one sync (loader, validator, processor) each ask; People
  // does not change under a run, so the first complete listing answers all.
  std::lock_guard lock(listedMutex_);
  if (!listed_) {
    auto groups = listGroups(people::Group::BASIC);
    if (!groups) return groups;
    listed_ = std::move(*groups);
  }
  return *listed_;
}

Result<std::vector<people::Group>> GroupManager::ListWithMembers() {
  return listGroups(people::Group::INCLUDE_MEMBERS);
}

Result<std::vector<people::Group>> GroupManager::listGroups(people::Group::View view) {
  people::ListGroupsRequest request;
  request.set_view(view);
  return readAllPages<people::Group>(
      request, [&](const auto& r) { return client_->ListGroups(*contexts_(), r); },
      [](auto& reply) { return reply.mutable_groups(); }, Listings);
}

Result<std::vector<people::User>> GroupManager::ListAllUsers() {
  return listUsers(people::ListUsersRequest{});
}

Result<std::vector<people::User>> GroupManager::listUsers(const people::ListUsersRequest& request) {
  return readAllPages<people::User>(
      request, [&](const auto& r) { return client_->ListUsers(*contexts_(), r); },
      [](auto& reply) { return reply.mutable_users(); }, Listings);
}

Result<people::Group> GroupManager::Get(const std::string& name, people::Group::View view) {
  people::GetGroupRequest request;
  request.set_name(name);
  request.set_view(view);
  return client_->GetGroup(*contexts_(), request);
}

Result<std::vector<people::Group>> GroupManager::BatchGet(const std::vector<std::string>& names) {
  people::BatchGetGroupRequest request;
  request.mutable_names()->Assign(names.begin(), names.end());
  auto reply = client_->BatchGetGroup(*contexts_(), request);
  if (!reply) return std::unexpected(reply.error());
  return toVector(reply->groups());
}

Result<std::vector<people::User>> GroupManager::GetMembersOfGroup(
    const std::string& groupIdentifier, bool includeMembersOfSubgroups) {
  return GetMembersOfGroup(groupIdentifier, includeMembersOfSubgroups, PeopleAnswers{});
}

Result<std::vector<people::User>> GroupManager::GetMembersOfGroup(
    const std::string& groupIdentifier, bool includeMembersOfSubgroups,
    const PeopleAnswers& known) {
  std::string name = GetGroupNameFromIdentifier(groupIdentifier);
  if (includeMembersOfSubgroups) {
    people::ListUsersRequest request;
    request.mutable_filter()->add_group_membership_transitive(name);
    return listUsers(request);
  }
  if (auto held = known.groups.find(name); held != known.groups.end())
    return GetUsers(toVector(held->second.members()), known);
  auto group = Get(name, people::Group::VIEW_UNSPECIFIED);
  if (!group) return std::unexpected(group.error());
  return GetUsers(toVector(group->members()), known);
}

PeopleAnswers GroupManager::PrefetchMembersOfGroups(
    const std::vector<std::string>& groupIdentifiers) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& id : groupIdentifiers)
    if (auto name = GetGroupNameFromIdentifier(id); seen.insert(name).second)
      names.push_back(std::move(name));
  PeopleAnswers known;
  for (std::size_t start = 0; start < names.size(); start += GroupsPerCall) {
    const std::vector<std::string> chunk(
        names.begin() + start, names.begin() + std::min(names.size(), start + GroupsPerCall));
    auto groups = BatchGet(chunk);
    if (!groups) continue;  // each group of the chunk is asked on its own
    std::map<std::string, people::Group> found;
    keepByName(*groups, {chunk.begin(), chunk.end()}, found);
    people::ListUsersRequest request;
    std::set<std::string> members;
    for (const auto& [name, group] : found) {
      if (group.members().empty()) continue;
      request.mutable_filter()->add_group_membership_transitive(name);
      members.insert(group.members().begin(), group.members().end());
    }
    known.groups.merge(found);
    if (members.empty()) continue;
    auto users = listUsers(request);
    if (!users) continue;  // each member is asked on its own
    keepByName(*users, members, known.users);
  }
  return known;
}

Result<std::vector<std::string>> GroupManager::GetParentGroupNamesOfGroup(
    const std::string& groupName) {
  // A group names just its direct parent, so the chain is worked out from the full listing instead
  // of one lookup per level.
  auto groups = List();
  if (!groups) return std::unexpected(groups.error());
  return GetParentGroupNamesForGroup(*groups, groupName);
}

Result<std::vector<people::User>> GroupManager::GetUsers(
    const std::vector<std::string>& memberNames) {
  return GetUsers(memberNames, PeopleAnswers{});
}

Result<std::vector<people::User>> GroupManager::GetUsers(
    const std::vector<std::string>& memberNames, const PeopleAnswers& known) {
  std::vector<people::User> users;
  users.reserve(memberNames.size());
  for (const auto& name : memberNames) {
    if (auto held = known.users.find(name); held != known.users.end()) {
      users.push_back(held->second);
      continue;
    }
    people::GetUserRequest request;
    request.set_name(name);
    auto user = client_->GetUser(*contexts_(), request);
    if (!user) return std::unexpected(user.error());
    users.push_back(std::move(*user));
  }
  return users;
}

UserManager::UserManager(std::unique_ptr<PeopleClient> client, CallContexts contexts)
    : client_(std::move(client)), contexts_(std::move(contexts)) {}
UserManager::~UserManager() = default;

Result<people::User> UserManager::GetUserByUsername(const std::string& username) {
  people::ListUsersRequest request;
  request.mutable_filter()->set_username(username);
  auto reply = client_->ListUsers(*contexts_(), request);
  if (!reply) return std::unexpected(reply.error());
  // An empty answer is a successful call, so it has to be turned into an error before the first
  // user is read.
  if (reply->users().empty())
    return fail("The username for the query has not returned a listUsersResponse.\n");
  return reply->users(0);
}

}  // namespace ferroxctl
