#pragma once

#include <set>
#include <string>
#include <vector>

#include "manager/directory.hpp"

namespace ferroxtest {

/// A directory that knows accounts by name: a search whose filter asks for
/// "(cn=<name>)" finds the account, regardless of case as a directory
/// compares names, counted per search; names in `failing` make the search
/// fail. For the account lookups of the kinds.
class AccountDirectory : public ferroxctl::DirectoryConnection {
 public:
  std::set<std::string> accounts;
  std::set<std::string> failing;
  int searches = 0;

  ferroxctl::Result<std::vector<ferroxctl::LdapEntry>> Search(
      const ferroxctl::LdapSearchRequest& r) override {
    ++searches;
    const std::string filter = lower(r.filter);
    for (const auto& name : failing)
      if (filter.find("(cn=" + lower(name) + ")") != std::string::npos)
        return ferroxctl::fail("LDAP Result Code 51 \"Busy\"");
    for (const auto& name : accounts)
      if (filter.find("(cn=" + lower(name) + ")") != std::string::npos)
        return std::vector<ferroxctl::LdapEntry>{{"CN=" + name + ",OU=People", {{"cn", {name}}}}};
    return std::vector<ferroxctl::LdapEntry>{};
  }
  void Close() override {}

 private:
  static std::string lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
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

}  // namespace ferroxtest
