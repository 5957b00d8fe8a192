#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl {

struct LdapEntry;

/// The entry as one LDIF record (RFC 2849) followed by a blank line: the name
/// and each value on one line, written "name:: <base64>" where the value is
/// not a safe string (non-ASCII, a line break, NUL, or a leading blank, colon
/// or "<"), so any value reads back byte for byte. The name is written as it
/// is in UTF-8 and in base64 only for the other reasons.
std::string ldifRecord(const LdapEntry& entry);

/// The records of LDIF text as ldifRecord writes them (and RFC 2849's
/// folded lines and comments): each entry's values in file order, an
/// attribute's values together in the order of their first appearance.
/// Fails naming the line that is neither a comment, a folded line nor
/// "name: value", "name:: base64".
Result<std::vector<LdapEntry>> parseLdif(std::string_view text);

/// How many name components `dn` has (an escaped comma "\," does not count),
/// so that entries sorted by it come after their parents.
std::size_t dnDepth(std::string_view dn);

}  // namespace ferroxctl
