#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace ferroxsandbox {

/// One attribute of an entry of the sandbox's directory, its values in
/// slapd's order.
struct LdapAttribute {
  std::string name;
  std::vector<std::string> values;
};

/// One entry of the sandbox's directory as slapd returns it.
struct LdapEntry {
  std::string dn;
  std::vector<LdapAttribute> attributes;

  /// The first value of the attribute named exactly `name`, or "".
  std::string GetAttributeValue(std::string_view name) const;
  /// All values of the attribute named exactly `name` (none when absent).
  const std::vector<std::string>& GetAttributeValues(std::string_view name) const;
};

enum class LdapScope { Base, OneLevel, Subtree };

/// Where the sandbox slapd listens and how its administrator binds, as
/// STATE/ldap/instance.json describes it (written by sandbox/ldap/slapd-instance).
struct DirectoryInstance {
  std::string uri;  // ldaps://127.0.0.1:PORT
  std::string caFile;
  std::string adSuffix;
  std::string adAdminDn;
  std::string accountsSuffix;
  std::string accountsAdminDn;
  std::string adminPassword;

  /// The AD containers the tool reads (see sandbox/parts/slapd.sh).
  std::string peopleContainer() const { return "OU=People," + adSuffix; }
  std::string listsContainer() const { return "OU=Lists,OU=MORNA," + adSuffix; }
  std::string contactsContainer() const { return "OU=Contacts,OU=MORNA," + adSuffix; }
  std::string accountsPeople() const { return "ou=people," + accountsSuffix; }

  /// Reads `instanceJson`; `caFile` is the sandbox CA that signed slapd's certificate.
  static ferroxctl::Result<DirectoryInstance> load(const std::string& instanceJson,
                                                   const std::string& caFile);
};

/// One change of one attribute in a modify request.
struct AttributeChange {
  enum Op { Add, Replace, Delete } op;
  std::string name;
  std::vector<std::string> values;  // Delete with no values removes the attribute
};

/// A directory connection bound as the administrator of one suffix, with the
/// writes the sandbox services need. Errors carry slapd's result text.
class DirectoryAdmin {
 public:
  static ferroxctl::Result<std::unique_ptr<DirectoryAdmin>> open(const std::string& uri,
                                                                 const std::string& caFile,
                                                                 const std::string& bindDn,
                                                                 const std::string& password);
  ~DirectoryAdmin();
  DirectoryAdmin(const DirectoryAdmin&) = delete;
  DirectoryAdmin& operator=(const DirectoryAdmin&) = delete;

  /// Entries below `base` matching `filter` (values escaped by the caller), all attributes.
  ferroxctl::Result<std::vector<LdapEntry>> search(const std::string& base,
                                                   const std::string& filter,
                                                   LdapScope scope = LdapScope::Subtree);
  ferroxctl::Result<void> add(const std::string& dn, const std::vector<LdapAttribute>& attributes);
  ferroxctl::Result<void> modify(const std::string& dn,
                                 const std::vector<AttributeChange>& changes);
  ferroxctl::Result<void> remove(const std::string& dn);
  /// Gives the entry the new relative name `newRdn` (e.g. "CN=x") in the same container.
  ferroxctl::Result<void> rename(const std::string& dn, const std::string& newRdn);
  /// Sets the entry's password through the password-modify operation, so slapd
  /// stores it hashed and a simple bind with it succeeds.
  ferroxctl::Result<void> setPassword(const std::string& dn, const std::string& password);

 private:
  explicit DirectoryAdmin(void* ld) : ld_(ld) {}
  void* ld_;
};

/// Sets the LDAP password of the institution account `kelid` in the account
/// directory (`accounts`, bound as its administrator), adding the account's
/// entry there, named and addressed as its AD entry `adEntry`, when it has none.
ferroxctl::Result<void> setAccountDirectoryPassword(DirectoryAdmin& accounts,
                                                    const DirectoryInstance& dir,
                                                    const std::string& kelid,
                                                    const LdapEntry& adEntry,
                                                    const std::string& password);

/// Checks a simple bind as `dn` with `password` on a fresh connection.
ferroxctl::Result<void> tryBind(const std::string& uri, const std::string& caFile,
                                const std::string& dn, const std::string& password);

}  // namespace ferroxsandbox
