#include "commands/sympa/sympa_commands.hpp"

#include <ostream>

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/sympa/membership_sources.hpp"
#include "commands/sympa/sympa_lists.hpp"
#include "commands/sympa/sympa_script.hpp"
#include "commands/sympa/sympa_xml.hpp"
#include "commands/utils/caches.hpp"
#include "manager/group_manager.hpp"
#include "manager/resource_manager.hpp"
#include "support/console.hpp"
#include "support/staged_files.hpp"

namespace ferroxctl::sympa {
namespace {

constexpr const char* kScriptFile = "apply-sympa-config.sh";

// Owners and moderators through the per-run caches, so a group or user named
// by several lists is asked for once.
PersonLookup personLookup(GroupMembershipCache& memberships, UserCache& users) {
  return PersonLookup{
      [&memberships](const std::string& id, bool subgroups) {
        return memberships.Get(id, subgroups);
      },
      [&users](const std::string& name) { return users.Get(name); },
  };
}

}  // namespace

Result<void> syncMailingListCommand(CommandContext& ctx) {
  const OptionValues& o = ctx.options;
  // 1. The input file and both remote directories are needed.
  if (o.fileName.empty() || o.sympaRemoteGeneratedFileDir.empty() ||
      o.sympaRemoteFamilyConfigDir.empty())
    return fail("input file and remote generated file dir can not be empty");
  // 2. People access for owners and moderators.
  auto groups = getGroupManager(ctx);
  auto users = getUserManager(ctx);
  GroupMembershipCache membershipCache(*groups);
  UserCache userCache(*users);
  PersonLookup lookup = personLookup(membershipCache, userCache);
  // 3. The definitions.
  auto lists = loadMailingListData(o.fileName);
  if (!lists) return wrap(lists.error(), "Failed to load the mailing list data: {}\n");
  // 4. Persons and Sympa parameters of every list.
  const SympaDirs dirs{o.sympaLocalOutputDir, o.sympaRemoteGeneratedFileDir};
  for (auto& l : *lists)
    if (auto ok = processMailingListData(lookup, dirs, l); !ok)
      return wrap(ok.error(), "Failed to process mailing list data: {}\n");
  // 5. What the script receives, checked before anything is written.
  SympaCommandInfo info = generateSympaCommandInfo(*lists);
  info.FamiliesConfigDir = o.sympaRemoteFamilyConfigDir;
  info.MornaDataDir = o.sympaRemoteGeneratedFileDir;
  info.LocalOutputDir = o.sympaLocalOutputDir;
  info.LocalTemplateDir = o.sympaLocalTemplateDir;
  if (auto ok = checkScriptValues(info); !ok)
    return wrap(ok.error(), "Failed to generate bash script: {}\n");
  // 6. Family files and script, replaced together once all are written; the
  // script last and holding the family files' digests, so that a run cut
  // between two renames leaves an old script that refuses the new files.
  StagedFiles files;
  auto digests = writeSympaXmlFiles(o.sympaLocalOutputDir, *lists, files);
  if (!digests) return wrap(digests.error(), "Failed to write sympa files: {}\n");
  info.FamilyFileDigests = std::move(*digests);
  if (auto ok =
          generateSympaBashConfigurationScript(o.sympaLocalTemplateDir, kScriptFile, info, files);
      !ok)
    return wrap(ok.error(), "Failed to generate bash script: {}\n");
  if (auto ok = files.commit(); !ok) return wrap(ok.error(), "Failed to write sympa files: {}\n");
  return {};
}

Result<void> syncMailingListMembersCommand(CommandContext& ctx) {
  const OptionValues& o = ctx.options;
  Console& console = ctx.console;
  // 1. The definitions.
  auto lists = loadMailingListData(o.fileName);
  if (!lists) return wrap(lists.error(), "Failed to load the mailing list data: {}\n");
  // 2. The membership export, when a directory is given.
  std::vector<SympaListWithSubscribers> entries;
  if (!o.mornaMembershipFileDir.empty()) {
    console.out() << fmt::format("Looking for morna membership lists in {}\n",
                                 o.mornaMembershipFileDir);
    auto fromExport = readAndProcessMornaMembershipLists(console, *lists, o.mornaMembershipFileDir);
    if (!fromExport)
      return wrap(fromExport.error(), "Failed to process the morna membership lists: {}\n");
    entries = std::move(*fromExport);
  }
  // 3. People and the tags file.
  auto groups = getGroupManager(ctx);
  auto users = getUserManager(ctx);
  auto resources = getResourceManager(ctx);
  // 4. Group contacts, then group members.
  auto contacts = processGroupEmailBasedLists(console, *lists, *groups, *users, *resources);
  if (!contacts) return wrap(contacts.error(), "Failed to process lists: {}\n");
  auto members = processGroupMemberBasedLists(*lists, *groups, *users);
  if (!members) return wrap(members.error(), "Failed to process lists: {}\n");
  entries.insert(entries.end(), contacts->begin(), contacts->end());
  entries.insert(entries.end(), members->begin(), members->end());
  // 5. One file per entry, replaced together once all are written.
  if (entries.empty()) return {};
  StagedFiles files;
  auto ok = writeSympaSubscriberMailingListFiles(
      console, joinPath({o.sympaLocalOutputDir, "subscribers-list"}), entries, files);
  if (ok) ok = files.commit();
  if (!ok) return wrap(ok.error(), "Failed to write the morna membership files to output: {}\n");
  return {};
}

}  // namespace ferroxctl::sympa
