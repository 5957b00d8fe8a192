#pragma once

#include <memory>
#include <string>

#include "fake/directory_admin.hpp"
#include "fake/ferroxapi_service.hpp"
#include "fake/iam_service.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxctl {
class DistributionListManager;
class KelUserManager;
}  // namespace ferroxctl

namespace ferroxtest {

/// The institution of one test: a private directory (the seed plus
/// `extraLdif`), an IAM web service and a provisioning service that carries
/// its requests out in that directory, with the process's settings pointed
/// at all three. Tests that change things use it, so the shared sandbox stays
/// as seeded. Everything stops on destruction.
class PrivateInstitution {
 public:
  explicit PrivateInstitution(const std::string& extraLdif = "");
  ~PrivateInstitution();
  PrivateInstitution(const PrivateInstitution&) = delete;
  PrivateInstitution& operator=(const PrivateInstitution&) = delete;

  const SlapdInfo& directory() const { return slapd_.info(); }
  ferroxsandbox::IamService& iam() { return *iam_; }
  ferroxsandbox::FerroxapiService& ferroxapi() { return *ferroxapi_; }
  /// The directory's administrator, to check what the services wrote.
  ferroxsandbox::DirectoryAdmin& admin() { return *admin_; }
  /// A settings directory for ferroxctl-sandbox (FERROXCTL_SANDBOX) that points
  /// the program at this institution: the shared sandbox's settings with this
  /// directory, IAM and provisioning service put over them. Returns `dir`.
  std::string writeSettings(const std::string& dir) const;
  /// Managers that log in to this institution with its own accounts; the
  /// caller tears them down. They write to console() and pause on clock().
  std::unique_ptr<ferroxctl::KelUserManager> kelUserManager();
  std::unique_ptr<ferroxctl::DistributionListManager> distributionListManager();
  ferroxctl::StringConsole& console() { return console_; }
  ferroxctl::FakeClock& clock() { return clock_; }
  /// The entries below the AD suffix matching `filter`.
  std::vector<ferroxsandbox::LdapEntry> find(const std::string& filter);
  /// Every entry below the AD suffix with its attributes, one value a line,
  /// to compare the whole directory before and after a run. Entries whose
  /// name starts with `skipRdn` (e.g. "cn=temp,", any case) are left out.
  std::string dump(const std::string& skipRdn = "");
  /// The same for every entry of the account directory (the second suffix).
  std::string dumpAccountDirectory();
  /// Where the directory listens and its suffixes (the account directory's too).
  const ferroxsandbox::DirectoryInstance& instance() const { return instance_; }
  /// Whether a simple bind as `dn` with `password` succeeds, as a user's client would bind.
  bool binds(const std::string& dn, const std::string& password) const;

 private:
  PrivateSlapd slapd_;
  std::unique_ptr<ferroxsandbox::IamService> iam_;
  std::unique_ptr<ferroxsandbox::FerroxapiService> ferroxapi_;
  std::unique_ptr<ferroxsandbox::DirectoryAdmin> admin_;
  ferroxsandbox::DirectoryInstance instance_;
  ferroxctl::StringConsole console_;
  ferroxctl::FakeClock clock_;
};

}  // namespace ferroxtest
