#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "manager/directory.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/text.hpp"
#include "testing/command_context.hpp"

namespace ferroxtest {

/// A directory that knows accounts by name: a search whose filter asks for
/// "(cn=<name>)" finds the account, regardless of case as a directory
/// compares names, counted per search; a filter asking for several names
/// finds each account it names, in the order of `accounts`. Names in
/// `failing` make the search fail. One whose filter asks for
/// "(mail=<address>)" finds the account that `addresses` gives for it. For
/// the account lookups of the kinds.
class AccountDirectory : public ferroxctl::DirectoryConnection {
 public:
  std::set<std::string> accounts;
  std::set<std::string> failing;
  std::map<std::string, std::string> addresses;  // mail address -> account name
  int searches = 0;

  ferroxctl::Result<std::vector<ferroxctl::LdapEntry>> Search(
      const ferroxctl::LdapSearchRequest& r) override {
    ++searches;
    const std::string filter = ferroxctl::lowerAscii(r.filter);
    for (const auto& name : failing)
      if (filter.find("(cn=" + ferroxctl::lowerAscii(name) + ")") != std::string::npos)
        return ferroxctl::fail("LDAP Result Code 51 \"Busy\"");
    std::vector<ferroxctl::LdapEntry> named;
    for (const auto& name : accounts)
      if (filter.find("(cn=" + ferroxctl::lowerAscii(name) + ")") != std::string::npos)
        named.push_back(entry(name));
    if (!named.empty()) return named;
    for (const auto& [address, name] : addresses)
      if (filter.find("(mail=" + ferroxctl::lowerAscii(address) + ")") != std::string::npos)
        return std::vector<ferroxctl::LdapEntry>{entry(name)};
    return std::vector<ferroxctl::LdapEntry>{};
  }
  void Close() override {}

 private:
  static ferroxctl::LdapEntry entry(const std::string& name) {
    return {"CN=" + name + ",OU=People", {{"cn", {name}}}};
  }
};

/// Lends a directory to a manager, which wants to own its connection.
class BorrowedDirectory : public ferroxctl::DirectoryConnection {
 public:
  explicit BorrowedDirectory(ferroxctl::DirectoryConnection& d) : d_(d) {}
  ferroxctl::Result<std::vector<ferroxctl::LdapEntry>> Search(
      const ferroxctl::LdapSearchRequest& r) override {
    return d_.Search(r);
  }
  void Close() override {}

 private:
  ferroxctl::DirectoryConnection& d_;
};

/// An account manager that reads `directory` and has neither an IAM web
/// service nor a provisioning service: for the kinds' account lookups.
inline std::unique_ptr<ferroxctl::KelUserManager> readingKelUsers(
    ferroxctl::DirectoryConnection& directory) {
  return std::make_unique<ferroxctl::KelUserManager>(
      nullptr, nullptr, std::make_unique<BorrowedDirectory>(directory), unreadWait());
}

}  // namespace ferroxtest
