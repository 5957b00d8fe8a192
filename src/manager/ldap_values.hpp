#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferroxctl {

/// The further addresses of a mail object from its "proxyAddresses": each
/// value without a leading "smtp:" or "SMTP:" (a mixed-case prefix stays),
/// keeping in order those that do not end in an institution address suffix
/// (setting institutionMailSuffixes, case-sensitive), do not begin with
/// "X500", "X400", "x400" or "x500", and are not exactly `email`.
std::vector<std::string> transformProxyAddresses(const std::string& email,
                                                 const std::vector<std::string>& proxyAddresses);

/// The account or group name in a member's distinguished name: the value of
/// a first relative name "CN=" (or "cn=") followed by ",OU=" (or ",ou="),
/// its escapes (RFC 4514: "\\," and "\\C3\\BC" alike) undone, so any name
/// (UTF-8, "/", ",") reads back as written. Nothing when the DN has another
/// form (another container kind, a name of several values, a broken escape,
/// a control character).
std::optional<std::string> getUsernameFromLdapIdentifier(std::string_view dn);

/// A directory time as AD writes it, "YYYYMMDDHHMMSS.0Z", read as UTC;
/// nothing when the text has another form or names no real instant.
std::optional<std::chrono::sys_seconds> parseAdGeneralizedTime(std::string_view text);

}  // namespace ferroxctl
