#pragma once

#include <string>
#include <vector>

#include "entity/records.hpp"
#include "support/error.hpp"

namespace ferroxctl {

/// Writes the mailboxes to "tmp/<filename>" below the working directory (the
/// directory is not created): a header of the record's field names, then one
/// line per record, lists as JSON arrays, enumerations by name. The file holds
/// passwords: it is replaced atomically and is readable by its owner only on
/// every write. Returns the error of writing it.
Result<void> WriteMailboxDataToCsv(const std::string& filename,
                                   const std::vector<entity::Mailbox>& mailboxData);

}  // namespace ferroxctl
