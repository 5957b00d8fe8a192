#pragma once

#include <string>
#include <string_view>

namespace ferroxctl {

/// `value` as an LDAP filter assertion value (RFC 4515): "*", "(", ")", "\"
/// and NUL become \2a, \28, \29, \5c and \00, so the value is matched
/// literally and can never change the structure of the filter around it.
std::string escapeFilterValue(std::string_view value);

/// `value` as the value of a relative distinguished name (RFC 4514): the
/// characters with a meaning in a DN (, + " \ < > ; =, a leading "#" or blank,
/// a trailing blank) are escaped with a backslash, NUL as \00.
std::string escapeDnValue(std::string_view value);

}  // namespace ferroxctl
