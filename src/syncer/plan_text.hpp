#pragma once

#include <string>

#include "syncer/types.hpp"

namespace ferroxctl::syncer {

/// The plan as the terminal shows it before the global question: a line of
/// counts per change type, then one line per change in execution order
/// (deletes first): its type, the object's id and address, and for updates
/// the changed fields as `field: old → new`, for member changes the members
/// as +name and -name; long lists end with "… and N more". Announced changes
/// say so. Secret values are hidden, control characters escaped. Empty for
/// an empty plan. A plan read back from its JSON form has no records to tell
/// secret fields by, and every secret value hidden already: with
/// `readBack` its values are shown as they are.
std::string planText(const ResourceDataDiff& diff, bool readBack = false);

}  // namespace ferroxctl::syncer
