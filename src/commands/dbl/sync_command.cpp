#include "commands/dbl/sync_command.hpp"

#include "commands/dbl/crud.hpp"
#include "commands/dbl/kel_loader.hpp"
#include "commands/dbl/processor.hpp"
#include "commands/dbl/validator.hpp"
#include "commands/dbl/yaml_loader.hpp"
#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/sync_command.hpp"
#include "commands/tear_down_at_end.hpp"
#include "commands/utils/address_case.hpp"
#include "commands/utils/caches.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "syncer/differ.hpp"
#include "syncer/member_changer_of.hpp"

namespace ferroxctl::dbl {

Result<void> SyncCommand(CommandContext& ctx) {
  if (ctx.options.fileName.empty()) return fail("Input yaml file can not be empty\n");
  auto lists = getDistributionListManager(ctx);
  TearDownAtEnd<DistributionListManager> listsDown{*lists};
  auto groups = getGroupManager(ctx);
  auto users = getKelUserManager(ctx);
  TearDownAtEnd<KelUserManager> usersDown{*users};
  GroupMembershipCache memberships(*groups);
  KelUserAccountExistsCache accounts(*users);

  syncer::SyncParts parts;
  parts.source = std::make_shared<YamlLoader>(ctx.options.fileName);
  parts.target = std::make_shared<KelLoader>(*lists);
  parts.validator = std::make_shared<ValidatorImpl>(*groups);
  parts.processors = {
      std::make_shared<ProcessorImpl>(*groups, *users, *lists, memberships, accounts)};
  parts.resourceDiffer = std::make_shared<AddressCaseBlindDiffer>(syncer::NewDiffResourceImpl(
      {"^MailBase.Email$", "^MailBase.EmailAliases$", "MailBase.DisplayName",
       "KelFields.KelDescription", "MailBase.Visibility"}));
  parts.hasMembers = true;
  parts.executionTypes = {{syncer::DiffCreate, {syncer::ExecutionFerroxApi}},
                          {syncer::DiffUpdate, {syncer::ExecutionFerroxApi}},
                          {syncer::DiffDelete, {syncer::ExecutionFerroxApi}},
                          {syncer::DiffMemberUpdate, {syncer::ExecutionIamApi}}};
  parts.crud = std::make_shared<Crud>(*lists, !ctx.options.doNotBlockOnFerrox);
  parts.memberChanger = std::make_shared<syncer::MemberChangerOf<DistributionListManager>>(*lists);
  return runSync(ctx, std::move(parts));
}

}  // namespace ferroxctl::dbl
