#include "testing/people_testing.hpp"

namespace ferroxtest {

rud::people::Group peopleGroup(const std::string& id, const std::string& parent,
                               std::vector<std::string> members,
                               rud::people::GroupObjectType type) {
  rud::people::Group g;
  g.set_name("groups/" + id);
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
