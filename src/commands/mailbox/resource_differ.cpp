#include "commands/mailbox/resource_differ.hpp"

#include "commands/mailbox/processing_state.hpp"
#include "commands/utils/address_case.hpp"
#include "syncer/differ.hpp"

namespace ferroxctl::mailbox {
namespace {

std::string joined(const std::vector<std::string>& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) out += (i ? "." : "") + path[i];
  return out;
}

}  // namespace

ResourceDiffer::ResourceDiffer(std::vector<std::string> updatePaths)
    : inner(std::make_shared<AddressCaseBlindDiffer>(
          syncer::NewDiffResourceImpl(std::move(updatePaths)))) {}

Result<syncer::Changelog> ResourceDiffer::Diff(const entity::ResourceData& current,
                                               const entity::ResourceData& should) {
  auto changes = inner->Diff(current, should);
  if (!changes) return changes;
  bool quotaGrows = mailboxRecord(should).Quota >= mailboxRecord(current).Quota;
  std::erase_if(*changes, [&](const syncer::Change& c) {
    std::string path = joined(c.Path);
    if (path.starts_with("MailBase.EmailAliases.") && c.Type == syncer::ChangeDelete) return true;
    return path.starts_with("MailboxBase.Quota") && !quotaGrows;
  });
  return changes;
}

}  // namespace ferroxctl::mailbox
