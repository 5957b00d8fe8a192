#pragma once

// The institution's account directory as the guest commands read it: its own
// LDAPS connection (system trust roots), and the two searches.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/directory.hpp"
#include "support/error.hpp"

namespace ferroxctl {
class ConfigStore;
}  // namespace ferroxctl

namespace ferroxctl::guest {

/// The endpoint of the account directory (settings kelLdapHost, kelLdapPort);
/// the bind name is the whole DN of the bind account.
DirectoryEndpoint kelLdapEndpoint();

/// A connection bound as `bindUser` (a DN) with `bindPassword`, trusting the
/// platform's roots (and in the sandbox its CA). Dial and bind errors are
/// returned; an empty password is refused before anything is sent. The bind
/// and the searches are logged to `calls`.
Result<std::unique_ptr<DirectoryConnection>> openKelLdapConnection(const std::string& bindUser,
                                                                   const std::string& bindPassword,
                                                                   CallLog& calls = noCallLog());

/// openKelLdapConnection with the configuration keys ldapBindUser and
/// ldapBindPassword.
Result<std::unique_ptr<DirectoryConnection>> GetKelLdapConnection(const ConfigStore& config,
                                                                  CallLog& calls);

/// The one entry whose cn is `kelid` (attributes sn, givenName); any other
/// count fails with "kelid accout for username <kelid> does not exist".
Result<LdapEntry> GetKelidUserFromKelLdap(DirectoryConnection& conn, const std::string& kelid);

/// Every entry whose mail is `email` (attributes sn, givenName, cn), in the
/// server's order; an empty list when there is none. A failed search is an
/// error, never "none".
Result<std::vector<LdapEntry>> findKelUsersByEmail(DirectoryConnection& conn,
                                                   const std::string& email);

/// The first entry whose mail is `email`; none fails with
/// "User was not found: <email>".
Result<LdapEntry> GetKelidUserFromLdapByEmail(DirectoryConnection& conn, const std::string& email);

}  // namespace ferroxctl::guest
