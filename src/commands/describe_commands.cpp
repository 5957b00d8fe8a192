/*
 * Looks up one group by name and prints it in the chosen output format.
 */
#include "commands/describe_commands.hpp"

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/output.hpp"
#include "commands/tear_down_at_end.hpp"
#include "manager/kel_group_manager.hpp"

namespace ferroxctl {

Result<void> describeKelGroupCommand(CommandContext& ctx) {
  const std::string& name = ctx.args.at(0);
  auto manager = getKelGroupManager();
  TearDownAtEnd<KelGroupManager> tearDown{*manager};
  auto group = manager->Get(name);
  if (!group) return wrap(group.error(), "ERROR: Failed to load group: {}\n");
  // The lookup can succeed and still hold no group, so this second test has to come before the
  // double dereference below.
  if (!*group) return fail("ERROR: Failed to find group {}\n", name);
  printObjectToStdout(ctx.console, **group, options().outputFormat);
  return {};
}

}  // namespace ferroxctl
