/*
 * Starts a People service for a test and connects a GroupManager to it, and builds the group and
 * user messages such a test works with. startGroupManager also changes the process-wide sign-in,
 * which outlasts the manager it returns.
 */
#include "testing/people_testing.hpp"

#include <stdexcept>

#include "fake/people_service.hpp"
#include "manager/group_manager.hpp"
#include "servis/rud/people/client.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"

namespace ferroxtest {

std::unique_ptr<ferroxctl::GroupManager> startGroupManager(ferroxsandbox::PeopleService& people) {
  if (auto r = people.start(ferroxsandbox::contextForState(requiredEnv("FERROXCTL_SANDBOX_STATE")));
      !r)
    throw std::runtime_error(r.error().message);
  // The manager's call contexts sign in through this slot, so the token has to be there before its
  // first call.
  signInWith("token");
  auto client = ferroxctl::getPeopleClient(people.address());
  if (!client) throw std::runtime_error(client.error().message);
  return std::make_unique<ferroxctl::GroupManager>(std::move(*client), ferroxtest::slotContexts());
}

rud::people::Group peopleGroup(const std::string& id, const std::string& parent,
                               std::vector<std::string> members,
                               rud::people::GroupObjectType type) {
  rud::people::Group g;
  g.set_name("groups/" + id);
  // With an empty parent the field stays unset instead of becoming the bare prefix "groups/".
  if (!parent.empty()) g.set_parent_name("groups/" + parent);
  for (auto& m : members) g.add_members(m);
  g.set_object_type(type);
  return g;
}

rud::people::User peopleUser(const std::string& name, const std::string& username) {
  rud::people::User u;
  u.set_name(name);
  u.set_username(username);
  u.set_email(username + "@morna.example");
  return u;
}

}  // namespace ferroxtest
