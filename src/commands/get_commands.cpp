#include "commands/get_commands.hpp"

#include <algorithm>

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/output.hpp"
#include "commands/tear_down_at_end.hpp"
#include "manager/contact_manager.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_group_manager.hpp"

namespace ferroxctl {
namespace {

// The records in ascending byte order of their names; pointers are sorted, as
// moving thousands of records costs more than the comparisons.
template <typename T>
std::vector<const entity::ResourceData*> sortedByKelName(const std::vector<T>& records) {
  // The pointers lead into the caller's vector, which has to outlive the returned result.
  std::vector<const T*> order;
  order.reserve(records.size());
  for (const auto& r : records) order.push_back(&r);
  // Byte order is not numeric order: "morna-dbl-10" comes before "morna-dbl-2". Records with equal
  // names keep their incoming order.
  std::stable_sort(order.begin(), order.end(),
                   [](const T* a, const T* b) { return a->KelName < b->KelName; });
  // Building from the range converts each pointer to one to the ResourceData base.
  return {order.begin(), order.end()};
}

}  // namespace

Result<void> getDblCommand(CommandContext& ctx) {
  auto manager = getDistributionListManager(ctx);
  TearDownAtEnd<DistributionListManager> tearDown{*manager};
  auto lists = manager->List();
  if (!lists) return wrap(lists.error(), "ERROR: loading mailing lists: {}\n");
  printObjectToStdout(ctx.console, sortedByKelName(*lists), ctx.options.outputFormat);
  return {};
}

Result<void> getKelGroupCommand(CommandContext& ctx) {
  auto manager = getKelGroupManager(ctx);
  TearDownAtEnd<KelGroupManager> tearDown{*manager};
  auto groups = manager->List();
  if (!groups) return wrap(groups.error(), "ERROR: loading groups: {}\n");
  printObjectToStdout(ctx.console, sortedByKelName(*groups), ctx.options.outputFormat);
  return {};
}

Result<void> getContactCommand(CommandContext& ctx) {
  auto manager = getContactManager(ctx);
  TearDownAtEnd<ContactManager> tearDown{*manager};
  auto contacts = manager->ListContactOnDomains({ctx.options.domain});
  if (!contacts) return wrap(contacts.error(), "Failed to retrieve contacts: {}\n");
  std::vector<entity::ContactWithDistributionLists> out;
  out.reserve(contacts->size());
  for (auto& contact : *contacts) {
    auto lists = manager->GetDistributionListsForContact(contact);
    if (!lists) return wrap(lists.error(), "Failed to retrieve mailing lists for contact: {}\n");
    entity::ContactWithDistributionLists item;
    static_cast<entity::AdContact&>(item) = std::move(contact);
    item.DistributionLists = std::move(*lists);
    out.push_back(std::move(item));
  }
  printObjectToStdout(ctx.console, out, ctx.options.outputFormat);
  return {};
}

}  // namespace ferroxctl
