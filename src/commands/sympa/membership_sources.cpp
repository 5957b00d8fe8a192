/*
 * Collects subscriber entries for mailing lists from the membership export and from People groups,
 * then stages a file per entry. The two People sources share collectSubscribers, which picks the
 * lists by type, resolves user entries itself and leaves the others to a lambda from its caller.
 * Failed lookups end the whole call, so a caller gets either the complete result or an error.
 * Repeated people are kept, and entries stay in the order of the definitions. The writer stages
 * without committing, so the caller has to commit the StagedFiles for the files to appear.
 */
#include "commands/sympa/membership_sources.hpp"

#include <algorithm>
#include <functional>
#include <ostream>

#include "commands/sympa/member_generators.hpp"
#include "commands/sympa/sympa_lists.hpp"
#include "manager/group_manager.hpp"
#include "manager/resource_manager.hpp"
#include "support/console.hpp"
#include "support/staged_files.hpp"

namespace ferroxctl::sympa {
namespace {

// The blank is added even if both names are empty, so such a user gets the name " " instead of an
// empty one, unlike a row of the export.
SympaSubscriber subscriberOf(const rud::people::User& u) {
  return SympaSubscriber{u.email(), u.given_name() + " " + u.family_name()};
}

Result<void> addUser(UserManager& users, const std::string& username,
                     std::vector<SympaSubscriber>& out) {
  // The subscriber is appended after the lookup has succeeded, so an unknown user leaves out
  // unchanged.
  auto user = users.GetUserByUsername(username);
  if (!user) return std::unexpected(user.error());
  out.push_back(subscriberOf(*user));
  return {};
}

// The contact addresses of the named groups, in the order of the names.
Result<void> addGroupContacts(Console& console, GroupManager& groups,
                              const std::vector<std::string>& names, const std::string& list,
                              std::vector<SympaSubscriber>& out) {
  // One request covers all the names. The order of the answer is not relied on, because the loop
  // below walks the names and searches the answer.
  auto found = groups.BatchGet(names);
  if (!found) return std::unexpected(found.error());
  for (const auto& name : names) {
    auto g = std::find_if(found->begin(), found->end(),
                          [&](const rud::people::Group& g) { return g.name() == name; });
    // Covers a service that leaves an unknown group out of its answer instead of failing the
    // batch. Contacts appended before this point stay in out, but collectSubscribers drops them
    // with the error.
    if (g == found->end())
      return fail("Group with name {} was not found in the people api.\n", name);
    // A group without an address is reported and skipped, so the remaining groups still reach the
    // list.
    if (g->email().empty()) {
      console.out() << fmt::format(
          "Group {} does not have email address and can not be added to list {}.\n", name, list);
      continue;
    }
    out.push_back(SympaSubscriber{g->email(), g->display_name()});
  }
  return {};
}

// Adds the subscribers of a member entry that does not name a user.
using AddNonUserEntry = std::function<Result<void>(
    const MailingListData&, const MailingListPermission&, std::vector<SympaSubscriber>&)>;

// One entry per list of `type`, in file order (also when empty): its "member"
// entries in order, users looked up by user name, the rest by `addOther`.
Result<std::vector<SympaListWithSubscribers>> collectSubscribers(
    const std::vector<MailingListData>& lists, std::string_view type, UserManager& users,
    const AddNonUserEntry& addOther) {
  std::vector<SympaListWithSubscribers> out;
  for (const auto& l : lists) {
    // A list of another type produces no entry, while a matching list without members produces an
    // empty one and so still gets a file.
    if (l.Type != type) continue;
    SympaListWithSubscribers entry{l.Address, {}};
    for (const auto& p : l.Permissions) {
      // Owners and moderators are dropped before any lookup, so an unknown user in one of those
      // roles cannot fail the call here.
      if (p.Role != "member") continue;
      auto ok = p.Type == "user" ? addUser(users, p.Identifier, entry.Subscribers)
                                 : addOther(l, p, entry.Subscribers);
      if (!ok) return std::unexpected(ok.error());
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

Result<std::vector<SympaListWithSubscribers>> readAndProcessMornaMembershipLists(
    Console& console, const std::vector<MailingListData>& lists, const std::string& dir) {
  // Read with the rules on, so one bad member row fails the call before a list is looked at.
  auto members = readUserDataFromCsv(joinPath({dir, "members.csv"}), true);
  if (!members) return wrap(members.error(), "Failed to read members flie: {}\n");
  std::vector<SympaListWithSubscribers> out;
  const auto& generators = memberListToMemberGenerators();
  // The list type is not checked here: lists meant for the two People sources pass through as well
  // and end in the message below unless the table has their address.
  for (const auto& l : lists) {
    console.out() << fmt::format("Checking mailing list {}\n", l.Address);
    auto generator = generators.find(l.Address);
    if (generator == generators.end()) {
      console.out() << fmt::format("There was an not ok state creating a the mailinglist {}\n",
                                   l.Address);
      continue;
    }
    // The generator is given the complete member rows for each list, so one person can be selected
    // for several lists.
    auto selected = generator->second(*members);
    if (!selected) return wrap(selected.error(), "Failed create a mailing list: {}\n");
    out.push_back({l.Address, userDataToSympaSubscribers(*selected)});
  }
  // Read without the rules, so gaps such as an empty fach_id pass, though a malformed semester
  // still fails. A failure here discards the lists already built.
  auto nonMembers = readUserDataFromCsv(joinPath({dir, "non_members.csv"}), false);
  if (!nonMembers) return wrap(nonMembers.error(), "Failed to read non members file: {}\n");
  // Added whatever the definitions contain, so even an empty list vector yields this entry.
  out.push_back({nonMembersListAddress(), userDataToSympaSubscribers(*nonMembers)});
  return out;
}

Result<std::vector<SympaListWithSubscribers>> processGroupEmailBasedLists(
    Console& console, const std::vector<MailingListData>& lists, GroupManager& groupManager,
    UserManager& userManager, const ResourceManager& resourceManager) {
  return collectSubscribers(lists, kContactEmailOfGroups, userManager,
                            [&](const MailingListData& l, const MailingListPermission& p,
                                std::vector<SympaSubscriber>& out) -> Result<void> {
                              std::vector<std::string> names;
                              if (p.Type == "group") {
                                // The definition holds the bare id, while addGroupContacts
                                // compares full names: "it" becomes "groups/it".
                                names = {"groups/" + p.Identifier};
                              } else if (p.Type == "tag") {
                                auto resolved =
                                    resourceManager.ResolveTagsToGroupNames(p.Identifier);
                                if (!resolved) return std::unexpected(resolved.error());
                                names = std::move(*resolved);
                              } else {
                                // Unknown entry types add nothing and are not an error.
                                return {};
                              }
                              return addGroupContacts(console, groupManager, names, l.Address, out);
                            });
}

Result<std::vector<SympaListWithSubscribers>> processGroupMemberBasedLists(
    const std::vector<MailingListData>& lists, GroupManager& groupManager,
    UserManager& userManager) {
  return collectSubscribers(lists, kGroupMembers, userManager,
                            [&](const MailingListData&, const MailingListPermission& p,
                                std::vector<SympaSubscriber>& out) -> Result<void> {
                              // Tags are ignored by this source, although the contact address
                              // source resolves them.
                              if (p.Type != "group") return {};
                              // Takes the bare id, without the "groups/" prefix BatchGet needs.
                              // The flag includes the members of subgroups.
                              auto members = groupManager.GetMembersOfGroup(p.Identifier, true);
                              if (!members) return std::unexpected(members.error());
                              // Appended without comparing to earlier entries, so someone named
                              // directly and also found through a group appears twice.
                              for (const auto& u : *members) out.push_back(subscriberOf(u));
                              return {};
                            });
}

Result<void> writeSympaSubscriberMailingListFiles(
    Console& console, const std::string& outputDir,
    const std::vector<SympaListWithSubscribers>& mailingLists, StagedFiles& files) {
  console.out() << "---check if written--\n";
  for (const auto& entry : mailingLists) {
    const std::string path = joinPath({outputDir, entry.Address + "-subscribers"});
    // Printed before staging, so the path of an entry that then fails is shown too.
    console.out() << path << "\n";
    if (auto ok = writeSympaSubscribersToFile(path, entry.Subscribers, files); !ok)
      return wrap(ok.error(), "list {}: {}", entry.Address);
  }
  return {};
}

}  // namespace ferroxctl::sympa
