#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rud/people/people.pb.h"

namespace ferroxctl {

/// The chain of full group names from the topmost ancestor present in `groups`
/// down to `groupName` itself; empty when `groupName` is not in the list. A
/// missing parent cuts the chain there, and so does a parent seen before (the
/// tree is meant to be free of cycles, but a broken one must not hang a sync).
std::vector<std::string> GetParentGroupNamesForGroup(const std::vector<rud::people::Group>& groups,
                                                     const std::string& groupName);
/// The direct children of `groupName`, in list order.
std::vector<rud::people::Group> GetSubgroupsOfGroup(const std::vector<rud::people::Group>& groups,
                                                    const std::string& groupName);
/// The full names of the direct children of `groupName`, in list order.
std::vector<std::string> GetSubgroupNamesOfGroup(const std::vector<rud::people::Group>& groups,
                                                 const std::string& groupName);
/// "groups/" + identifier.
std::string GetGroupNameFromIdentifier(std::string_view identifier);
/// Everything after the first "groups/" in `name`; a name without it is
/// returned unchanged (it is taken to be a bare identifier already).
std::string GetGroupIdentifierFromName(std::string_view name);

}  // namespace ferroxctl
