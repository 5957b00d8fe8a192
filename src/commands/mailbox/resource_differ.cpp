#include "commands/mailbox/resource_differ.hpp"

#include "commands/mailbox/processing_state.hpp"
#include "commands/utils/address_case.hpp"
#include "support/text.hpp"
#include "syncer/differ.hpp"

namespace ferroxctl::mailbox {
ResourceDiffer::ResourceDiffer(std::vector<std::string> updatePaths)
    : inner(std::make_shared<AddressCaseBlindDiffer>(
          syncer::NewDiffResourceImpl(std::move(updatePaths)))) {}

Result<syncer::Changelog> ResourceDiffer::Diff(const entity::ResourceData& current,
                                               const entity::ResourceData& should) {
  auto changes = inner->Diff(current, should);
  if (!changes) return changes;
  bool quotaGrows = mailboxRecord(should).Quota >= mailboxRecord(current).Quota;
  std::erase_if(*changes, [&](const syncer::Change& c) {
    std::string path = join(c.Path, ".");
    if (path.starts_with("MailBase.EmailAliases.") && c.Type == syncer::ChangeDelete) return true;
    return path.starts_with("MailboxBase.Quota") && !quotaGrows;
  });
  return changes;
}

}  // namespace ferroxctl::mailbox
