#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferroxctl {

struct LdapEntry;

/// The entry as one LDIF record (RFC 2849) followed by a blank line: the name
/// and each value on one line, written "name:: <base64>" where the value is
/// not a safe string (non-ASCII, a line break, NUL, or a leading blank, colon
/// or "<"), so any value reads back byte for byte. The name is written as it
/// is in UTF-8 and in base64 only for the other reasons.
std::string ldifRecord(const LdapEntry& entry);

/// How many name components `dn` has (an escaped comma "\," does not count),
/// so that entries sorted by it come after their parents.
std::size_t dnDepth(std::string_view dn);

}  // namespace ferroxctl
