/*
 * Wires up one run of the shared-mailbox sync and hands it to runSync. The wanted state comes from
 * the yaml loader, the present state from KelLoader, and the other parts validate, process,
 * compare and apply the difference. Managers and caches are locals lent to these parts, so the run
 * has to end before SyncCommand returns.
 */
#include "commands/smb/sync_command.hpp"

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/smb/crud.hpp"
#include "commands/smb/kel_loader.hpp"
#include "commands/smb/processor.hpp"
#include "commands/smb/validator.hpp"
#include "commands/smb/yaml_loader.hpp"
#include "commands/sync_command.hpp"
#include "commands/tear_down_at_end.hpp"
#include "commands/utils/address_case.hpp"
#include "commands/utils/caches.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "manager/smb_manager.hpp"
#include "syncer/differ.hpp"

namespace ferroxctl::smb {

Result<void> SyncCommand(CommandContext& ctx) {
  if (ctx.options.fileName.empty()) return fail("Input yaml file can not be empty\n");
  auto lists = getDistributionListManager(ctx);
  // Declared after the manager it is given, so it is destroyed before that manager on each way out
  // of the function.
  TearDownAtEnd<DistributionListManager> listsDown{*lists};
  auto groups = getGroupManager(ctx);
  auto users = getKelUserManager(ctx);
  TearDownAtEnd<KelUserManager> usersDown{*users};
  auto smbs = NewSmbManager(*lists, *users);
  GroupMembershipCache memberships(*groups);
  KelUserAccountExistsCache accounts(*users);

  syncer::SyncParts parts;
  parts.source = std::make_shared<YamlLoader>(
      ctx.options.fileName, ctx.options.globalMailConfigFile, ctx.options.mailServiceFile);
  parts.target = std::make_shared<KelLoader>(*smbs, ctx.options.globalMailConfigFile, ctx.console);
  parts.validator = std::make_shared<ValidatorImpl>(*groups);
  parts.processors = {std::make_shared<ProcessorImpl>(*groups, memberships, accounts),
                      std::make_shared<CsvFileProcessor>()};
  parts.resourceDiffer = std::make_shared<AddressCaseBlindDiffer>(
      syncer::NewDiffResourceImpl({"^MailBase.Email$", "^MailBase.EmailAliases$",
                                   "MailBase.DisplayName", "MailBase.Visibility"}));
  parts.hasMembers = true;
  const std::vector<syncer::ActionExecutionType> both = {syncer::ExecutionIamApi,
                                                         syncer::ExecutionFerroxApi};
  // A membership change lists the IAM API alone; create, update and delete list both, IAM first.
  parts.executionTypes = {{syncer::DiffCreate, both},
                          {syncer::DiffUpdate, both},
                          {syncer::DiffDelete, both},
                          {syncer::DiffMemberUpdate, {syncer::ExecutionIamApi}}};
  // The option is negated here: with doNotBlockOnFerrox set, Crud receives false.
  parts.crud = std::make_shared<Crud>(*users, *lists, !ctx.options.doNotBlockOnFerrox, ctx.console);
  parts.memberChanger = std::make_shared<MemberChanger>(*lists);
  // The guards declared above are destroyed after runSync has returned, whether it succeeded or
  // failed.
  return runSync(ctx, std::move(parts));
}

}  // namespace ferroxctl::smb
