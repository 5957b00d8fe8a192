#pragma once

#include <map>
#include <string>

#include "rud/people/people.pb.h"

namespace ferroxctl {

/// People's answers fetched ahead, many at a time: groups (as GetGroup with
/// view VIEW_UNSPECIFIED returns them) by full name, users (as GetUser
/// returns them) by resource name. Only what the combined answers settled
/// for certain is held; a lookup of anything else asks People on its own.
struct PeopleAnswers {
  std::map<std::string, rud::people::Group> groups;
  std::map<std::string, rud::people::User> users;
};

}  // namespace ferroxctl
