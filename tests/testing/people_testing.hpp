#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rud/people/people.pb.h"

namespace ferroxctl {
class GroupManager;
}  // namespace ferroxctl
namespace ferroxsandbox {
class PeopleService;
}  // namespace ferroxsandbox

namespace ferroxtest {

/// Starts `people` on loopback, signs the process in with the access token
/// "token" (its verifier must take it) and returns a GroupManager that asks it.
std::unique_ptr<ferroxctl::GroupManager> startGroupManager(ferroxsandbox::PeopleService& people);

/// A People group "groups/<id>" below "groups/<parent>" (none when empty)
/// with the given member resource names.
rud::people::Group peopleGroup(
    const std::string& id, const std::string& parent = "", std::vector<std::string> members = {},
    rud::people::GroupObjectType type = rud::people::GROUP_OBJECT_TYPE_UNSPECIFIED);

/// A People user with resource name `name` and account `username`
/// (address username@morna.example).
rud::people::User peopleUser(const std::string& name, const std::string& username);

}  // namespace ferroxtest
