/*
 * Wires up one sync run and hands it to runSync, whose result is returned unchanged. The wanted
 * groups come from a loader over the input file and the listed groups, the current ones from a
 * loader over the KEL group manager. The managers belong to SyncCommand and are passed on by
 * reference, so they must outlive the run.
 */
#include "commands/kelgroup/sync_command.hpp"

#include "commands/factories.hpp"
#include "commands/kelgroup/crud.hpp"
#include "commands/kelgroup/kel_loader.hpp"
#include "commands/kelgroup/processor.hpp"
#include "commands/kelgroup/yaml_loader.hpp"
#include "commands/options.hpp"
#include "commands/sync_command.hpp"
#include "commands/tear_down_at_end.hpp"
#include "commands/utils/caches.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "syncer/member_changer_of.hpp"
#include "syncer/validator.hpp"

namespace ferroxctl::kelgroup {

Result<void> SyncCommand(CommandContext& ctx) {
  const std::string fileName = ctx.options.fileName;
  if (fileName.empty()) return fail("Input yaml file can not be empty\n");
  auto groupManager = getGroupManager(ctx);
  auto kelUserManager = getKelUserManager(ctx);
  // Declared after its manager, so it is destroyed first, while the manager still exists, on every
  // return from here on. The groups' guard, declared later, goes before this one.
  TearDownAtEnd<KelUserManager> closeUsers{*kelUserManager};
  auto kelGroupManager = getKelGroupManager(ctx);
  TearDownAtEnd<KelGroupManager> closeGroups{*kelGroupManager};

  syncer::SyncParts parts;
  parts.source = std::make_shared<YamlLoader>(fileName, *groupManager);
  parts.target = std::make_shared<KelLoader>(*kelGroupManager, ignoredGroups());
  parts.validator = std::make_shared<syncer::BasicValidator>();
  parts.processors = {std::make_shared<ProcessorImpl>(
      *groupManager, std::make_shared<GroupMembershipCache>(*groupManager),
      std::make_shared<KelUserAccountExistsCache>(*kelUserManager))};
  parts.updatePaths = {"KelFields.KelDescription"};
  parts.hasMembers = true;
  // All four kinds of change get the IAM API as their sole execution type.
  for (const char* type :
       {syncer::DiffCreate, syncer::DiffUpdate, syncer::DiffDelete, syncer::DiffMemberUpdate})
    parts.executionTypes[type] = {syncer::ExecutionIamApi};
  parts.crud = std::make_shared<Crud>(*kelGroupManager);
  parts.memberChanger =
      std::make_shared<syncer::MemberChangerOf<KelGroupManager>>(*kelGroupManager);
  // KEL groups are never deleted (they run out at recertification): a group
  // no longer wanted is planned as a delete only to announce it.
  parts.announcedOnly = {syncer::DiffDelete};
  return runSync(ctx, std::move(parts));
}

}  // namespace ferroxctl::kelgroup
