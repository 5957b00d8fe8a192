#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/error.hpp"

typedef struct ldap LDAP;

namespace ferroxsandbox {

/// One directory entry as the sandbox services see it; attribute names are
/// kept in lower case, so lookups ignore their case as LDAP does.
struct DirEntry {
  std::string dn;
  std::map<std::string, std::vector<std::string>> attributes;

  /// The first value of `name`, "" when there is none.
  std::string first(const std::string& name) const;
  /// Every value of `name`, in the server's order.
  const std::vector<std::string>& values(const std::string& name) const;
  bool has(const std::string& name) const { return !values(name).empty(); }
};

/// A change of one attribute.
struct DirChange {
  enum Op { Add, Replace, Delete } op;
  std::string attribute;
  std::vector<std::string> values;  // Delete with none: the whole attribute
};

/// The sandbox's own administrative access to the directory: the services
/// that write into it (IAM, provisioning) go through this. It connects as
/// the directory's administrator described by a slapd-instance's
/// instance.json on first use (the directory may start after the services)
/// and again once after a broken connection. Calls are serialised.
class SandboxDirectory {
 public:
  enum class Scope { Base, OneLevel, Subtree };

  /// `instanceFile`: the instance.json of the slapd; `caFile`: the CA its
  /// certificate is checked against.
  SandboxDirectory(std::string instanceFile, std::string caFile);
  ~SandboxDirectory();
  SandboxDirectory(const SandboxDirectory&) = delete;
  SandboxDirectory& operator=(const SandboxDirectory&) = delete;

  /// The suffix of the Active Directory ("dc=ad,…").
  ferroxctl::Result<std::string> adSuffix();
  /// Entries matching `filter` (whose values the caller has escaped); a
  /// missing base is an empty answer.
  ferroxctl::Result<std::vector<DirEntry>> search(const std::string& base, Scope scope,
                                                  const std::string& filter);
  ferroxctl::Result<void> add(const std::string& dn,
                              const std::map<std::string, std::vector<std::string>>& attributes);
  ferroxctl::Result<void> modify(const std::string& dn, const std::vector<DirChange>& changes);
  ferroxctl::Result<void> remove(const std::string& dn);

 private:
  ferroxctl::Result<LDAP*> connection();
  template <class F>
  ferroxctl::Result<int> withRetry(F&& call);
  void disconnect();

  std::string instanceFile_;
  std::string caFile_;
  std::string suffix_;
  std::mutex mu_;
  LDAP* ld_ = nullptr;
};

/// The value of the first RDN of `dn` ("CN=a\,b,OU=x" gives "a,b"), with
/// its escapes undone.
std::string firstRdnValue(const std::string& dn);

/// A time as the directory writes whenCreated/whenChanged: "YYYYMMDDHHMMSS.0Z".
std::string directoryTimeNow();

}  // namespace ferroxsandbox
