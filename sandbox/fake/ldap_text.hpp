#pragma once

#include <string>
#include <string_view>

namespace ferroxsandbox {

// The simulated institution writes its filters and names with the LDAP
// library's own escaping, as a directory server's front end would, not with
// the tool's: a tool that escapes wrongly then finds its names changed.

/// `value` as an assertion value of a search filter (RFC 4515).
std::string filterValue(std::string_view value);

/// The relative name "CN=`value`", its value escaped as a DN value (RFC 4514).
std::string cnName(std::string_view value);

}  // namespace ferroxsandbox
