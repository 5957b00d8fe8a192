#pragma once

// The directory's change as the operator reads it: the entries a sync
// added, removed and changed, between two copies of the directory.

#include <string>
#include <vector>

namespace ferroxctl {
struct LdapEntry;
}  // namespace ferroxctl

namespace ferroxctl::rehearse {

/// A line of counts ("Directory: 1 entry added, 0 removed, 2 changed"), then
/// per entry, in the order of `after` (removed ones last) and matched by name
/// in any letter case: "+ NAME" with its values, "- NAME", or "~ NAME" with
/// each value added ("+ attr: value") and removed ("- attr: value"), an
/// attribute matched in any letter case. Values of secret attributes show as
/// "<hidden>", control characters escaped; an entry shows at most
/// `valuesShown` values and says how many more there are. "Directory: no
/// change" when nothing differs.
std::string directoryChangeText(const std::vector<LdapEntry>& before,
                                const std::vector<LdapEntry>& after, std::size_t valuesShown = 12);

}  // namespace ferroxctl::rehearse
