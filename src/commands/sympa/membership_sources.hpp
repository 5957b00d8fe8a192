#pragma once

// The three sources of subscriber files: the membership export filtered by
// the generator table, the contact addresses of People groups, and the
// members of People groups.

#include <string>
#include <vector>

#include "commands/sympa/mailinglist_data.hpp"
#include "commands/sympa/membership.hpp"
#include "support/error.hpp"

namespace ferroxctl {
class Console;
class GroupManager;
class UserManager;
class ResourceManager;
class StagedFiles;
}  // namespace ferroxctl

namespace ferroxctl::sympa {

/// Source 1: for every list of the definition file that has a generator, the
/// selected rows of "<dir>/members.csv" (read with its rules); then the
/// non-members list with every row of "<dir>/non_members.csv".
Result<std::vector<SympaListWithSubscribers>> readAndProcessMornaMembershipLists(
    Console& console, const std::vector<MailingListData>& lists, const std::string& dir);

/// Source 2: for every "contactEmailOfGroups" list, its member users and the
/// contact addresses of its member groups and of the groups of its tags.
Result<std::vector<SympaListWithSubscribers>> processGroupEmailBasedLists(
    Console& console, const std::vector<MailingListData>& lists, GroupManager& groupManager,
    UserManager& userManager, const ResourceManager& resourceManager);

/// Source 3: for every "groupMembers" list, its member users and the members
/// of its member groups with subgroups, not de-duplicated.
Result<std::vector<SympaListWithSubscribers>> processGroupMemberBasedLists(
    const std::vector<MailingListData>& lists, GroupManager& groupManager,
    UserManager& userManager);

/// Stages "<outputDir>/<address>-subscribers" for every entry in order,
/// printing each path; a later entry with the same address wins.
Result<void> writeSympaSubscriberMailingListFiles(
    Console& console, const std::string& outputDir,
    const std::vector<SympaListWithSubscribers>& mailingLists, StagedFiles& files);

}  // namespace ferroxctl::sympa
