#pragma once

#include <string>
#include <vector>

#include "rud/people/people.pb.h"

namespace ferroxtest {

/// A People group "groups/<id>" below "groups/<parent>" (none when empty)
/// with the given member resource names.
rud::people::Group peopleGroup(
    const std::string& id, const std::string& parent = "", std::vector<std::string> members = {},
    rud::people::GroupObjectType type = rud::people::GROUP_OBJECT_TYPE_UNSPECIFIED);

/// A People user with resource name `name` and account `username`
/// (address username@morna.example).
rud::people::User peopleUser(const std::string& name, const std::string& username);

}  // namespace ferroxtest
