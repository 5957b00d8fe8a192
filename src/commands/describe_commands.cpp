#include "commands/describe_commands.hpp"

#include <fmt/format.h>

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/output.hpp"
#include "commands/tear_down_at_end.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_group_manager.hpp"

namespace ferroxctl {

Result<void> describeKelGroupCommand(CommandContext& ctx) {
  const std::string& name = ctx.args.at(0);
  auto manager = getKelGroupManager(ctx);
  TearDownAtEnd<KelGroupManager> tearDown{*manager};
  auto group = manager->Get(name);
  if (!group) return wrap(group.error(), "ERROR: Failed to load group: {}\n");
  if (!*group) return fail("ERROR: Failed to find group {}\n", name);
  printObjectToStdout(ctx.console, **group, ctx.options.outputFormat);
  return {};
}

Result<void> describeMailingListCommand(CommandContext& ctx) {
  const std::string& name = ctx.args.at(0);
  auto manager = getDistributionListManager(ctx);
  TearDownAtEnd<DistributionListManager> tearDown{*manager};
  auto list = manager->Get(name);
  if (!list) return wrap(list.error(), "ERROR: loading mailing list: {}\n");
  if (!*list) return fail("ERROR: Mailing list: {} was not found", name);
  printObjectToStdout(ctx.console, **list, ctx.options.outputFormat);
  return {};
}

Result<void> deleteDblCommand(CommandContext& ctx) {
  auto manager = getDistributionListManager(ctx);
  TearDownAtEnd<DistributionListManager> tearDown{*manager};
  // A name that names no list is reported at the end, after the others are
  // deleted: a mistyped name must not pass as done.
  std::vector<std::string> missing;
  for (const auto& name : ctx.args) {
    auto list = manager->Get(name);
    // The message is fixed; the cause stays attached.
    if (!list) return std::unexpected(Error("Failed to retrieve dbl\n", list.error()));
    if (!*list) {
      missing.push_back(name);
      continue;
    }
    if (auto deleted = manager->Delete((*list)->KelName, true); !deleted) return deleted;
    ctx.console.out() << "deleted " << (*list)->KelName << "\n";
  }
  if (missing.size() == 1) return fail("ERROR: distribution list {} was not found", missing[0]);
  if (!missing.empty())
    return fail("ERROR: distribution lists {} were not found", fmt::join(missing, ", "));
  return {};
}

}  // namespace ferroxctl
