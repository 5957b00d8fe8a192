#include "commands/guest/guest_ldap.hpp"

#include "manager/ldap_escape.hpp"
#include "support/config_store.hpp"
#include "support/settings.hpp"

namespace ferroxctl::guest {

DirectoryEndpoint kelLdapEndpoint() { return {settings().kelLdapHost, settings().kelLdapPort, ""}; }

Result<std::unique_ptr<DirectoryConnection>> openKelLdapConnection(const std::string& bindUser,
                                                                   const std::string& bindPassword,
                                                                   CallLog& calls) {
  auto trusted = systemRootCAs();
  if (!trusted) return std::unexpected(trusted.error());
  return openDirectoryConnection(kelLdapEndpoint(), *trusted, bindUser, bindPassword, calls);
}

Result<std::unique_ptr<DirectoryConnection>> GetKelLdapConnection(const ConfigStore& config,
                                                                  CallLog& calls) {
  return openKelLdapConnection(config.get("ldapBindUser"), config.get("ldapBindPassword"), calls);
}

Result<LdapEntry> GetKelidUserFromKelLdap(DirectoryConnection& conn, const std::string& kelid) {
  // Escaping keeps the value literal: "*" is sent as \2A and does not match every entry.
  auto entries = conn.Search({settings().kelLdapBaseDn,
                              LdapScope::Subtree,
                              "(cn=" + escapeFilterValue(kelid) + ")",
                              {"sn", "givenName"}});
  if (!entries) return std::unexpected(entries.error());
  // Two entries with one cn are refused like none, since choosing either could return the wrong
  // person; it also guarantees that front() exists.
  if (entries->size() != 1) return fail("kelid accout for username {} does not exist", kelid);
  return std::move(entries->front());
}

Result<std::vector<LdapEntry>> findKelUsersByEmail(DirectoryConnection& conn,
                                                   const std::string& email) {
  return conn.Search({settings().kelLdapBaseDn,
                      LdapScope::Subtree,
                      "(mail=" + escapeFilterValue(email) + ")",
                      {"sn", "givenName", "cn"}});
}

Result<LdapEntry> GetKelidUserFromLdapByEmail(DirectoryConnection& conn, const std::string& email) {
  auto entries = findKelUsersByEmail(conn, email);
  if (!entries) return std::unexpected(entries.error());
  // An empty list is a successful search, so it needs its own error before front() is used.
  if (entries->empty()) return fail("User was not found: {}", email);
  return std::move(entries->front());
}

}  // namespace ferroxctl::guest
