/*
 * Hides differences in letter case between addresses from an inner differ. Diff rewrites a copy of
 * the existing record through spellAddressesAs and passes that copy on; the desired record is
 * never changed.
 */
#include "commands/utils/address_case.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace ferroxctl {

void spellAddressesAs(entity::MailBase& seen, const entity::MailBase& want) {
  if (equalsIgnoringCase(seen.Email, want.Email)) seen.Email = want.Email;
  for (auto& alias : seen.EmailAliases) {
    // An alias without a match keeps its spelling, so a real change still shows.
    auto same = std::find_if(want.EmailAliases.begin(), want.EmailAliases.end(),
                             [&](const std::string& a) { return equalsIgnoringCase(a, alias); });
    if (same != want.EmailAliases.end()) alias = *same;
  }
}

Result<syncer::Changelog> AddressCaseBlindDiffer::Diff(const entity::ResourceData& current,
                                                       const entity::ResourceData& should) {
  const auto* want = dynamic_cast<const entity::MailBase*>(&should);
  if (!want) return inner->Diff(current, should);
  // The caller's record is const and stays untouched.
  auto seen = current.clone();
  if (auto* addresses = dynamic_cast<entity::MailBase*>(seen.get()))
    spellAddressesAs(*addresses, *want);
  return inner->Diff(*seen, should);
}

}  // namespace ferroxctl
