#pragma once

// The parts of a rehearsal's report that come from the sync's JSON plans
// (`sync … --outputJson`): the plan, what failed and whether the second run
// was quiet.

#include <string>
#include <string_view>

#include "support/error.hpp"
#include "syncer/types.hpp"

namespace ferroxctl::rehearse {

/// The changes of a JSON plan, as far as the terminal shows them: type, id,
/// address, changelog, members, outcome and message (the records themselves
/// stay in the plan; secret values are hidden in it already). Fails when
/// `text` is no plan of a known format version.
Result<syncer::ResourceDataDiff> planOfJson(std::string_view text);

/// "What failed:" and a line per change whose outcome is an error (its type,
/// id, address and what the institution said), or "What failed: nothing".
std::string failuresText(const syncer::ResourceDataDiff& executed);

/// True when some change of `executed` failed.
bool anyFailed(const syncer::ResourceDataDiff& executed);

/// The status of a rehearsal, as the sync's would be: 1 when the sync
/// stopped before it executed or a change failed, else 2 with
/// `detailedExitCode` when it planned changes, else 0.
int rehearsalStatus(const syncer::ResourceDataDiff& plan, const syncer::ResourceDataDiff& executed,
                    bool stopped, bool detailedExitCode);

/// "The second run: converges" when `second` plans nothing, else "The
/// second run would still make these changes:" and its plan (read back
/// from its JSON form).
std::string secondRunText(const syncer::ResourceDataDiff& second);

}  // namespace ferroxctl::rehearse
