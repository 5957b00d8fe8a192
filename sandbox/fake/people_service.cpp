/*
 * Answers the People gRPC calls from a directory held in memory. loadPeopleSeed turns the YAML
 * seed into protobuf groups and users, and the service object passes them to its Impl, which
 * handles the calls. Each handler first goes through admit, which counts the call, pauses, checks
 * the bearer token and then looks for a refused method; after that it selects entries, and the
 * listings cut them into pages. The directory is only read after construction, so handlers walk it
 * without a lock, while the mutex guards the counters, the calls file name and the two sets that
 * can change later.
 */
#include "fake/people_service.hpp"

#include <grpcpp/server_context.h>
#include <yaml-cpp/yaml.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "rud/people/people.grpc.pb.h"
#include "support/files.hpp"

namespace ferroxsandbox {
namespace {

namespace people = ::rud::people;
using grpc::ServerContext;
using grpc::Status;
using grpc::StatusCode;

// A missing key and a value that is a list or map both give an empty string, so callers test only
// for emptiness.
std::string text(const YAML::Node& node, const char* key) {
  auto value = node[key];
  return value && value.IsScalar() ? value.Scalar() : std::string();
}

ferroxctl::Result<people::GroupObjectType> objectType(const std::string& type) {
  people::GroupObjectType value;
  // The seed gives the short form: "KS" is looked up as GROUP_OBJECT_TYPE_KS. No type is allowed
  // and becomes UNSPECIFIED; an unknown one fails the load.
  if (type.empty()) return people::GROUP_OBJECT_TYPE_UNSPECIFIED;
  if (!people::GroupObjectType_Parse("GROUP_OBJECT_TYPE_" + type, &value))
    return ferroxctl::fail("unknown group type {}", type);
  return value;
}

ferroxctl::Result<people::Group> seedGroup(const YAML::Node& node) {
  people::Group g;
  auto id = text(node, "id");
  if (id.empty()) return ferroxctl::fail("a group without id");
  g.set_name("groups/" + id);
  if (auto parent = text(node, "parent"); !parent.empty()) g.set_parent_name("groups/" + parent);
  auto type = objectType(text(node, "type"));
  if (!type) return std::unexpected(type.error());
  g.set_object_type(*type);
  g.set_display_name(text(node, "displayName"));
  g.set_title_de(text(node, "titleDe"));
  g.set_description(text(node, "description"));
  g.set_email(text(node, "email"));
  // Members are copied as they stand, without the prefix that id and parent get, so they must
  // equal the users' name values for ListUsers to match them.
  if (auto members = node["members"])
    for (const auto& m : members) g.add_members(m.as<std::string>());
  return g;
}

people::User seedUser(const YAML::Node& node) {
  people::User u;
  u.set_name(text(node, "name"));
  u.set_username(text(node, "username"));
  u.set_email(text(node, "email"));
  u.set_given_name(text(node, "givenName"));
  u.set_family_name(text(node, "familyName"));
  return u;
}

// page_token is the index of the first entry of the page.
template <typename T, typename Field>
Status page(const std::vector<const T*>& all, int pageSize, const std::string& token, Field& out,
            std::string& nextToken) {
  std::size_t first = 0;
  if (!token.empty()) {
    try {
      first = std::stoul(token);
    } catch (const std::exception&) {
      return {StatusCode::INVALID_ARGUMENT, "invalid page_token"};
    }
    if (first > all.size()) return {StatusCode::INVALID_ARGUMENT, "invalid page_token"};
  }
  // With 4 entries and a page size of 3, the first call copies entries 0 to 2 and returns token
  // "3"; the call with that token gets end = min(4, 6) = 4, copies entry 3 and leaves the token
  // empty, which ends the listing.
  std::size_t end = pageSize > 0 ? std::min(all.size(), first + pageSize) : all.size();
  for (std::size_t i = first; i < end; ++i) *out.Add() = *all[i];
  if (end < all.size()) nextToken = std::to_string(end);
  return Status::OK;
}

}  // namespace

ferroxctl::Result<PeopleDirectory> loadPeopleSeed(const std::string& file) {
  // yaml-cpp reports an unreadable file, bad syntax or a member that is not a scalar by throwing;
  // the catch below turns these into a failed Result that names the file.
  try {
    YAML::Node doc = YAML::LoadFile(file);
    PeopleDirectory d;
    for (const auto& node : doc["groups"]) {
      auto g = seedGroup(node);
      if (!g) return ferroxctl::wrap(g.error(), "{}: {}", file);
      d.groups.push_back(std::move(*g));
    }
    for (const auto& node : doc["users"]) d.users.push_back(seedUser(node));
    return d;
  } catch (const YAML::Exception& e) {
    return ferroxctl::fail("{}: {}", file, e.what());
  }
}

class PeopleService::Impl final : public people::People::Service {
 public:
  Impl(PeopleDirectory d, TokenVerifier v) : directory(std::move(d)), verify(std::move(v)) {}

  PeopleDirectory directory;
  TokenVerifier verify;
  mutable std::mutex mutex;
  std::map<std::string, int> calls;
  std::atomic<int> defaultPageSize{0};
  std::string callsFile;
  CallDelay delay;
  std::set<std::string> refused;
  std::set<std::string> unlisted;

  int pageSize(int asked) const { return asked > 0 ? asked : defaultPageSize.load(); }

  Status ListGroups(ServerContext* call, const people::ListGroupsRequest* request,
                    people::ListGroupsResponse* reply) override {
    if (auto s = admit(*call, "ListGroups"); !s.ok()) return s;
    std::vector<const people::Group*> all;
    for (const auto& g : directory.groups) all.push_back(&g);
    auto s = page(all, pageSize(request->page_size()), request->page_token(),
                  *reply->mutable_groups(), *reply->mutable_next_page_token());
    // The members are cleared on the copies in the reply; the directory keeps them for later
    // calls.
    if (request->view() == people::Group::BASIC)
      for (auto& g : *reply->mutable_groups()) g.clear_members();
    reply->set_total_size(static_cast<int>(all.size()));
    return s;
  }

  Status GetGroup(ServerContext* call, const people::GetGroupRequest* request,
                  people::Group* reply) override {
    if (auto s = admit(*call, "GetGroup"); !s.ok()) return s;
    const auto* g = group(request->name());
    if (!g) return notFound(request->name());
    *reply = *g;
    if (request->view() == people::Group::BASIC) reply->clear_members();
    return Status::OK;
  }

  Status BatchGetGroup(ServerContext* call, const people::BatchGetGroupRequest* request,
                       people::BatchGetGroupResponse* reply) override {
    if (auto s = admit(*call, "BatchGetGroup"); !s.ok()) return s;
    // As the organisation's service answers a batch: the groups it has; a
    // name it does not know is left out (callers look the groups up by name).
    for (const auto& name : request->names()) {
      // Groups are added in the order asked, and a name given twice is answered twice.
      const auto* g = group(name);
      if (!g) continue;
      *reply->add_groups() = *g;
      if (request->view() == people::Group::BASIC)
        reply->mutable_groups()->rbegin()->clear_members();
    }
    return Status::OK;
  }

  Status ListUsers(ServerContext* call, const people::ListUsersRequest* request,
                   people::ListUsersResponse* reply) override {
    if (auto s = admit(*call, "ListUsers"); !s.ok()) return s;
    const auto& filter = request->filter();
    std::set<std::string> members;
    // Several groups form a union: the set holds each member once.
    for (const auto& name : filter.group_membership_transitive()) addMembersBelow(name, members);
    std::vector<const people::User*> all;
    for (const auto& u : directory.users) {
      // The conditions combine: a user must match the username if one is given, belong to the
      // members found above if groups are given, and not be hidden. The loop keeps the directory's
      // order, on which the index in the page token depends.
      if (!filter.username().empty() && u.username() != filter.username()) continue;
      if (!filter.group_membership_transitive().empty() && !members.contains(u.name())) continue;
      if (hidden(u.name())) continue;
      all.push_back(&u);
    }
    reply->set_total_size(static_cast<int>(all.size()));
    return page(all, pageSize(request->page_size()), request->page_token(), *reply->mutable_users(),
                *reply->mutable_next_page_token());
  }

  Status GetUser(ServerContext* call, const people::GetUserRequest* request,
                 people::User* reply) override {
    if (auto s = admit(*call, "GetUser"); !s.ok()) return s;
    for (const auto& u : directory.users)
      if (u.name() == request->name()) {
        *reply = u;
        return Status::OK;
      }
    return notFound(request->name());
  }

 private:
  Status admit(const ServerContext& call, const char* method) {
    {
      // The count is taken before the token check, so rejected calls are included. The file is
      // written under the same lock, which keeps an older count from overwriting a newer one; the
      // block then ends so that parallel calls can pause at the same time.
      std::lock_guard lock(mutex);
      ++calls[method];
      if (!callsFile.empty())
        (void)ferroxctl::writeFileAtomically(callsFile, nlohmann::json(calls).dump() + "\n", 0644);
    }
    delay.apply();
    if (auto s = checkBearer(call, verify); !s.ok()) return s;
    std::lock_guard lock(mutex);
    if (refused.contains(method)) return {StatusCode::UNIMPLEMENTED, std::string(method)};
    return Status::OK;
  }

  bool hidden(const std::string& user) const {
    std::lock_guard lock(mutex);
    return unlisted.contains(user);
  }

  static Status notFound(const std::string& name) {
    return {StatusCode::NOT_FOUND, name + " not found"};
  }

  const people::Group* group(const std::string& name) const {
    for (const auto& g : directory.groups)
      if (g.name() == name) return &g;
    return nullptr;
  }

  // The direct members of `name` and of every group below it; a group met
  // twice (a broken tree) is not walked again.
  void addMembersBelow(const std::string& name, std::set<std::string>& members) const {
    // Walks down with a stack instead of recursion. With a-b below a, and a as the name asked for,
    // a gives its own members and pushes a-b, which gives its members in turn.
    std::set<std::string> seen;
    std::vector<std::string> todo{name};
    while (!todo.empty()) {
      auto current = std::move(todo.back());
      todo.pop_back();
      if (!seen.insert(current).second) continue;
      for (const auto& g : directory.groups) {
        if (g.name() == current) members.insert(g.members().begin(), g.members().end());
        if (g.parent_name() == current) todo.push_back(g.name());
      }
    }
  }
};

PeopleService::PeopleService(PeopleDirectory directory, TokenVerifier verify, GrpcListen listen)
    : GrpcFakeService(listen, "peopleAddress"),
      impl_(std::make_unique<Impl>(std::move(directory), std::move(verify))) {}
// Ends the server while impl_ still exists, since running calls use it.
PeopleService::~PeopleService() { stop(); }

grpc::Service& PeopleService::implementation() { return *impl_; }

std::map<std::string, int> PeopleService::calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->calls;
}

// Creating the directory may throw. The file itself is first written by the next call, in admit.
void PeopleService::setCallsFile(const std::string& file) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::lock_guard lock(impl_->mutex);
  impl_->callsFile = file;
}

void PeopleService::setDefaultPageSize(int n) { impl_->defaultPageSize = n; }

CallDelay& PeopleService::callDelay() { return impl_->delay; }

void PeopleService::refuse(const std::string& method) {
  std::lock_guard lock(impl_->mutex);
  impl_->refused.insert(method);
}

// Replaces the whole set, whereas refuse adds one method at a time.
void PeopleService::hideFromListings(std::set<std::string> userNames) {
  std::lock_guard lock(impl_->mutex);
  impl_->unlisted = std::move(userNames);
}

}  // namespace ferroxsandbox
