#include "commands/kelgroup/processor.hpp"

#include <fmt/format.h>

#include <map>
#include <set>

#include "commands/kelgroup/processing_state.hpp"
#include "commands/utils/caches.hpp"
#include "manager/group_manager.hpp"
#include "manager/group_utils.hpp"

namespace ferroxctl::kelgroup {
namespace {

namespace people = ::rud::people;

// "[a b]": a list as the warning prints it.
std::string bracketed(const std::vector<std::string>& items) {
  return "[" + fmt::format("{}", fmt::join(items, " ")) + "]";
}

}  // namespace

Result<std::vector<syncer::ProcessingWarning>> ProcessorImpl::Process(
    syncer::ResourceProcessingState& state) {
  auto& desired = kelgroupState(state);
  auto listed = groupManager.List();
  if (!listed) return std::unexpected(listed.error());
  std::vector<people::Group> kept;
  for (auto& g : *listed)
    if (desired.groups.contains(GetGroupIdentifierFromName(g.name()))) kept.push_back(std::move(g));

  // The boards' direct members are asked for together, many boards a call;
  // the lookups below find them in the cache (or ask for what is missing).
  std::vector<std::string> boards;
  for (const auto& g : kept)
    if (g.object_type() == people::GROUP_OBJECT_TYPE_KS)
      boards.push_back(GetGroupIdentifierFromName(g.name()));
  cache->PrefetchDirectMembers(boards);

  // The People groups and their members first, so that the directory is
  // asked about all member accounts together, in a few searches.
  std::vector<people::Group> orgs;
  std::vector<std::vector<std::string>> memberLists;
  std::vector<std::string> everyMember;
  // The listing above holds each group's record in the view a single
  // lookup asks for (BASIC): a group listed once is taken from it, and only
  // one the listing lacks or holds twice is asked for on its own, so an
  // unknown group fails with the service's own answer as before.
  std::map<std::string, const people::Group*> listedOnce;
  for (const auto& g : kept) {
    auto [at, fresh] = listedOnce.emplace(g.name(), &g);
    if (!fresh) at->second = nullptr;
  }
  for (const auto& [id, group] : desired.groups) {
    const std::string name = GetGroupNameFromIdentifier(id);
    auto listed = listedOnce.find(name);
    auto org = listed != listedOnce.end() && listed->second
                   ? Result<people::Group>(*listed->second)
                   : groupManager.Get(name, people::Group::BASIC);
    if (!org) return std::unexpected(org.error());
    auto members = cache->Get(id, org->object_type() != people::GROUP_OBJECT_TYPE_KS);
    if (!members) return std::unexpected(members.error());
    everyMember.insert(everyMember.end(), members->begin(), members->end());
    orgs.push_back(std::move(*org));
    memberLists.push_back(std::move(*members));
  }
  if (auto known = userCache->Prefetch(everyMember); !known) return std::unexpected(known.error());

  std::vector<std::string> notFound;
  std::set<std::string> reported;
  std::size_t index = 0;
  for (auto& [id, group] : desired.groups) {
    const std::string name = GetGroupNameFromIdentifier(id);
    const people::Group* org = &orgs[index];
    const std::vector<std::string>* members = &memberLists[index];
    ++index;

    group->UserMembers.clear();
    group->UserMembers.reserve(members->size());
    for (const auto& username : *members) {
      auto exists = userCache->Check(username);
      if (!exists) return std::unexpected(exists.error());
      if (*exists)
        group->UserMembers.push_back(username);
      else if (reported.insert(username).second)
        notFound.push_back(username);
    }
    group->SubGroupIdentifiers.clear();
    for (const auto& sub : kept)
      if (sub.parent_name() == name)
        group->SubGroupIdentifiers.push_back(GetGroupIdentifierFromName(sub.name()));

    group->KelDescription = "morna-synced: " + org->description();
    group->KelName = id;
    group->Targets = {"LDAPS", "AD"};
    // The lists hold their names without spare room, as the directory
    // reader's do: in a large organisation the names are most of a record.
    group->UserMembers.shrink_to_fit();
    group->Members.clear();
    group->Members.shrink_to_fit();
    group->Members.reserve(group->UserMembers.size() + group->SubGroupIdentifiers.size());
    // As they are: the IAM web service finds a member by its exact name, and
    // the differ matches the directory's spelling without regard to case.
    group->Members.insert(group->Members.end(), group->UserMembers.begin(),
                          group->UserMembers.end());
    group->Members.insert(group->Members.end(), group->SubGroupIdentifiers.begin(),
                          group->SubGroupIdentifiers.end());
  }
  if (notFound.empty()) return std::vector<syncer::ProcessingWarning>{};
  return std::vector<syncer::ProcessingWarning>{
      {fmt::format("A total of {} kelid usernames were not found in the kel system and therefore "
                   "could not be added to the groups lists: {}",
                   notFound.size(), bracketed(notFound)),
       "kelgroup-processing-general"}};
}

}  // namespace ferroxctl::kelgroup
