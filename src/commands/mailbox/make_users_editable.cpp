#include "commands/mailbox/make_users_editable.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "commands/mailbox/processing_state.hpp"
#include "support/console.hpp"

namespace ferroxctl::mailbox {

Result<std::vector<syncer::ProcessingWarning>> MakeUsersEditableProcessor::Process(
    syncer::ResourceProcessingState& s) {
  ProcessingStateImpl& state = mailboxState(s);
  auto group = get(kTemporaryMailGroup);
  if (!group) return fail("Failed to load group data: {}\n", group.error().message);
  if (!*group)
    return fail(
        "The temporary mail group {} does not exist in the institution; without it no mailbox "
        "can be edited. Nothing was changed.\n",
        kTemporaryMailGroup);
  const auto& members = **group;
  auto isMember = [&](const std::string& name) {
    return std::find(members.begin(), members.end(), name) != members.end();
  };
  std::vector<std::string> missing;
  for (const auto& [name, m] : state.mailboxes) {
    if (!isMember(m->Username)) missing.push_back(m->Username);
    if (!isMember(m->PrimaryKelid)) missing.push_back(m->PrimaryKelid);
  }
  if (dryRun && !missing.empty())
    console.out() << "Dry run: the accounts are added to the temporary mail group all the same, "
                     "since the following reads need them there.\n";
  console.out() << fmt::format(
      "Adding the following members to the temporary mail group (so we can edit them): [{}]\n",
      fmt::join(missing, " "));
  if (auto r = add(kTemporaryMailGroup, missing); !r)
    return fail("Failed to add users to the temp mailuser group: {}\n", r.error().message);
  console.out() << "Added members" << std::flush;
  return std::vector<syncer::ProcessingWarning>{};
}

}  // namespace ferroxctl::mailbox
