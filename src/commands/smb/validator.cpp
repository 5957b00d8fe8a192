#include "commands/smb/validator.hpp"

#include <re2/re2.h>

#include <set>

#include "commands/smb/processing_state.hpp"
#include "commands/utils/known_groups.hpp"
#include "support/text.hpp"
#include "support/yaml_records.hpp"
#include "syncer/validator.hpp"

namespace ferroxctl::smb {
namespace {

// The institution's shared-mailbox names carry a number of one to three
// digits and a key of three to ten letters; a mailbox outside these is
// created but never read back, so every later run would create it anew (and
// the listing of the others fails on the name).
constexpr std::int64_t kLargestNumber = 999;

const re2::RE2& orgKeyShape() {
  static const re2::RE2 re("^[a-z]{3,10}$");
  return re;
}

}  // namespace

Result<void> ValidatorImpl::Validate(syncer::ResourceProcessingState& s) {
  auto& state = smbValidatorState(s);
  if (auto basic = syncer::BasicValidator().Validate(state); !basic) return basic;
  auto known = KnownGroups::Read(groups);
  if (!known) return std::unexpected(known.error());
  std::set<std::string> orgKeys;
  for (const auto& c : state.globalMailConfig) orgKeys.insert(lowerAscii(c.OrgKey));

  for (const auto& [number, m] : state.mailboxes) {
    if (number < 1 || number > kLargestNumber)
      return fail("{}Shared mailbox {} has identifier {}: numbers run from 1 to {}\n",
                  originText(m->origin, {"identifier"}), number, number, kLargestNumber);
    const std::string key = lowerAscii(m->OrgKey);
    if (!re2::RE2::FullMatch(key, orgKeyShape()))
      return fail("{}Shared mailbox {} has organisation key {}: a key has 3 to 10 letters\n",
                  originText(m->origin, {"orgKey"}), number, m->OrgKey);
    if (!orgKeys.contains(key))
      return fail(
          "{}Shared mailbox {} has organisation key {}, which the global mail configuration does "
          "not list\n",
          originText(m->origin, {"orgKey"}), number, m->OrgKey);
    if (auto exist = known->checkExist(m->OwnerGroup, m->MemberGroups, m->origin); !exist)
      return wrap(exist.error(), "Shared mailbox {}: {}", number);
  }
  return {};
}

}  // namespace ferroxctl::smb
