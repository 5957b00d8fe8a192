#include "commands/mailbox/sync_command.hpp"

#include "commands/factories.hpp"
#include "commands/mailbox/crud.hpp"
#include "commands/mailbox/kel_loader.hpp"
#include "commands/mailbox/make_users_editable.hpp"
#include "commands/mailbox/processor.hpp"
#include "commands/mailbox/resource_differ.hpp"
#include "commands/mailbox/yaml_loader.hpp"
#include "commands/options.hpp"
#include "commands/sync_command.hpp"
#include "commands/tear_down_at_end.hpp"
#include "commands/utils/caches.hpp"
#include "manager/group_manager.hpp"
#include "manager/kel_group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "support/clock.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "syncer/validator.hpp"

namespace ferroxctl::mailbox {
namespace {

void tellPending(Console& console, const std::string& pendingFile) {
  for (const auto& name : MailboxesWithPendingPasswords(pendingFile))
    console.out() << PendingPasswordsNotice(pendingFile, name);
}

}  // namespace

Result<void> SyncCommand(CommandContext& ctx) {
  auto groups = getGroupManager(ctx);
  auto kelGroups = getKelGroupManager(ctx);
  TearDownAtEnd<KelGroupManager> kelGroupsDown{*kelGroups};
  auto users = getKelUserManager(ctx);
  TearDownAtEnd<KelUserManager> usersDown{*users};
  GroupMembershipCache memberships(*groups);
  KelUserAccountCache accounts(*users);
  const auto& o = ctx.options;

  auto getMembers =
      [&](const std::string& name) -> Result<std::optional<std::vector<std::string>>> {
    auto g = kelGroups->Get(name);
    if (!g) return std::unexpected(g.error());
    if (!*g) return std::optional<std::vector<std::string>>{};
    return std::optional<std::vector<std::string>>{(*g)->Members};
  };
  auto addMembers = [&](const std::string& name, const std::vector<std::string>& names) {
    return kelGroups->AddMembers(name, names);
  };

  Crud::Options crudOptions;
  crudOptions.sendEmailForNewMailboxes = !o.doNotSendEmails;
  crudOptions.outputPasswordsOfNewMailboxes = o.outputPasswords;
  crudOptions.outputPasswordFile = "tmp/created_mailboxes.csv";
  crudOptions.provisioningServiceAllowed = !o.doNotUseFerroxApi;
  crudOptions.smtp = {ctx.config.get("smtpFromEmailAddress"), ctx.config.get("smtpUser"),
                      ctx.config.get("smtpPassword")};
  crudOptions.calls = &ctx.calls;

  syncer::SyncParts parts;
  parts.source =
      std::make_shared<YamlLoader>(o.globalMailConfigFile, o.mailServiceFile, o.specialMailConfig);
  parts.target = std::make_shared<KelLoader>(*users, o.globalMailConfigFile);
  parts.validator = std::make_shared<syncer::BasicValidator>();
  parts.processors = {
      std::make_shared<ProcessorImpl>(*groups, memberships, accounts),
      std::make_shared<MakeUsersEditableProcessor>(getMembers, addMembers, ctx.console, o.dryRun)};
  parts.resourceDiffer = std::make_shared<ResourceDiffer>(std::vector<std::string>{
      "^MailBase.Email$", "^MailBase.EmailAliases$", "MailBase.DisplayName", "MailBase.Visibility",
      "^MailboxBase.Quota"});
  parts.ignoreActions = {syncer::DiffDelete};
  parts.executionTypes = {{syncer::DiffCreate, {syncer::ExecutionIamApi}},
                          {syncer::DiffUpdate, {syncer::ExecutionFerroxApi}},
                          {syncer::DiffDelete, {syncer::ExecutionFerroxApi}}};
  // Passwords set by an earlier run (killed, or whose mail failed) whose
  // owners were not told: said before this run and, with this run's, after it.
  tellPending(ctx.console, crudOptions.pendingPasswordFile);
  parts.crud = std::make_shared<Crud>(*users, crudOptions, ctx.console, ctx.clock);
  auto ran = runSync(ctx, std::move(parts));
  tellPending(ctx.console, crudOptions.pendingPasswordFile);
  return ran;
}

}  // namespace ferroxctl::mailbox
