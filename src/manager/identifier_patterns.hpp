#pragma once

namespace re2 {
class RE2;
}

namespace ferroxctl {

/// "^morna-dbl-(?P<identifier>[0-9]{1,3})$": a distribution list and its number.
const re2::RE2& dblRegex();
/// "^morna-smb-(?P<identifier>[0-9]{1,3})$": the security group of a shared mailbox.
const re2::RE2& smbSecRegex();
/// "^smb-(?P<identifier>[0-9]{1,3})-(?P<orgKey>[a-z]{3,10})$": a shared mailbox's account.
const re2::RE2& smbIdentifierRegex();

}  // namespace ferroxctl
