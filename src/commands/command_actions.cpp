#include "commands/command_actions.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "cliupdater/updater/updater.hpp"
#include "commands/build_info.hpp"
#include "commands/command_tree.hpp"
#include "commands/completion.hpp"
#include "commands/config_command.hpp"
#include "commands/contact/sync_command.hpp"
#include "commands/dbl/sync_command.hpp"
#include "commands/describe_commands.hpp"
#include "commands/get_commands.hpp"
#include "commands/guest/guest_commands.hpp"
#include "commands/importer/import_resources.hpp"
#include "commands/kelgroup/sync_command.hpp"
#include "commands/mailbox/sync_command.hpp"
#include "commands/rehearsal_line.hpp"
#include "commands/rehearse/rehearse_command.hpp"
#include "commands/reset_password.hpp"
#include "commands/smb/sync_command.hpp"
#include "commands/snapshot/snapshot_command.hpp"
#include "commands/sympa/sympa_commands.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"

namespace ferroxctl {
namespace {

Result<void> versionCommand(CommandContext& ctx) {
  ctx.console.out() << "ferroxctl: " << kVersion << "\n";
  return {};
}

// Has no error result of its own: a failed update is reported here and ends
// the process, so the configuration is not written back.
Result<void> updateCommand(CommandContext& ctx) {
  if (auto r = updater::Update("ferroxctl", ctx.console, ctx.clock, ctx.config); !r) {
    ctx.console.out() << r.error().message << "\n";
    exitProcess(1);
  }
  return {};
}

}  // namespace

namespace {

// The rehearsal of every sync that has one: the same body, handed the sync's
// command line.
std::vector<CommandBinding> withRehearsals(std::vector<CommandBinding> table) {
  for (const CommandEntry& c : commandTable()) {
    if (!c.path.starts_with("rehearse sync ") || hasSubcommands(c)) continue;
    table.push_back({c.path, [&c](CommandContext& ctx) {
                       std::error_code ec;
                       auto here = std::filesystem::current_path(ec).string();
                       return rehearse::rehearseCommand(
                           ctx, rehearsedSyncWords(c, ctx.options, ctx.args, here));
                     }});
  }
  return table;
}

}  // namespace

// To attach a command, add its line with the body. Keep one entry per line and
// the order of the command tree; a leaf without a body fails "not built yet".
const std::vector<CommandBinding>& commandActions() {
  static const std::vector<CommandBinding> table = withRehearsals({
      {"version", versionCommand},
      {"update", updateCommand},
      {"create guest", guest::createGuestCommand},
      {"renew", guest::renewCommand},
      {"delete-dbl", deleteDblCommand},
      {"reset-password", resetPasswordCommand},
      {"sync dbl", dbl::SyncCommand},
      {"sync mailbox", mailbox::SyncCommand},
      {"sync smb", smb::SyncCommand},
      {"sync kelgroup", kelgroup::SyncCommand},
      {"sync mailinglist", sympa::syncMailingListCommand},
      {"sync mailinglist-members", sympa::syncMailingListMembersCommand},
      {"sync contact", contact::SyncCommand},
      {"get dbl", getDblCommand},
      {"get kelgroup", getKelGroupCommand},
      {"get contact", getContactCommand},
      {"describe mailinglist", describeMailingListCommand},
      {"describe kelgroup", describeKelGroupCommand},
      {"import-resources", importer::importResourcesCommand},
      {"config path", configPathCommand},
      {"config get", configGetCommand},
      {"config set", configSetCommand},
      {"snapshot", snapshot::snapshotCommand},
      {"completion", completionCommand},
      {"__complete", completeCommand},
  });
  return table;
}

CommandAction actionFor(std::string_view path) {
  const auto& table = commandActions();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const CommandBinding& b) { return b.path == path; });
  if (it != table.end() && it->action) return it->action;
  std::string name(path);
  return [name](CommandContext&) -> Result<void> {
    return fail("ferroxctl {} is not built yet", name);
  };
}

}  // namespace ferroxctl
