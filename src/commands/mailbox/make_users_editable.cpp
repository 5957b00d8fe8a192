#include "commands/mailbox/make_users_editable.hpp"

#include <fmt/format.h>

#include <set>

#include "commands/mailbox/processing_state.hpp"
#include "support/console.hpp"
#include "support/text.hpp"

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
  // Account names are case-insensitive in the institution (the directory may
  // spell "tmueller" as "TMueller"); each account is asked for once.
  std::set<std::string> known;
  for (const auto& member : **group) known.insert(lowerAscii(member));
  std::vector<std::string> missing;
  for (const auto& [name, m] : state.mailboxes)
    for (const auto& account : {m->Username, m->PrimaryKelid})
      if (known.insert(lowerAscii(account)).second) missing.push_back(account);
  if (dryRun && !missing.empty())
    console.out() << "Dry run: the accounts are added to the temporary mail group all the same, "
                     "since the following reads need them there.\n";
  console.out() << fmt::format(
      "Adding the following members to the temporary mail group (so we can edit them): [{}]\n",
      fmt::join(missing, " "));
  if (auto r = add(kTemporaryMailGroup, missing); !r)
    return fail("Failed to add users to the temp mailuser group: {}\n", r.error().message);
  console.out() << "Added members\n";
  return std::vector<syncer::ProcessingWarning>{};
}

}  // namespace ferroxctl::mailbox
