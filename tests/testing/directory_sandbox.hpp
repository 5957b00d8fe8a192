#pragma once

#include <string>
#include <vector>

#include "support/settings.hpp"
#include "testing/process.hpp"

namespace ferroxtest {

/// A running sandbox slapd as described by its instance.json.
struct SlapdInfo {
  std::string dir;
  std::string host;
  std::string port;
  std::string adSuffix;
  std::string adAdminDn;
  std::string adminPassword;
  std::string adUsername;  // the service account
  std::string adPassword;
  std::string ldapBindUser;
  std::string ldapBindPassword;
  std::string log;  // slapd's operation log

  static SlapdInfo fromDirectory(const std::string& dir);
  /// The text slapd has logged so far.
  std::string logText() const { return slurp(log); }
};

/// The slapd of the test run's shared sandbox.
SlapdInfo sharedSlapd();

/// The shared sandbox's settings (the files in FERROXCTL_SANDBOX).
ferroxctl::Settings sandboxSettings();

/// A private slapd with the seed plus `extraLdif` (LDIF records below the AD
/// suffix), for tests that need data of their own or a certificate of
/// another CA. `sizeLimit`, when set, replaces the sandbox's size limits (a
/// slapd.conf "sizelimit" value). Stopped and removed on destruction.
class PrivateSlapd {
 public:
  explicit PrivateSlapd(const std::string& extraLdif = "", bool otherCa = false,
                        const std::string& sizeLimit = "");
  ~PrivateSlapd();
  PrivateSlapd(const PrivateSlapd&) = delete;
  PrivateSlapd& operator=(const PrivateSlapd&) = delete;
  const SlapdInfo& info() const { return info_; }
  /// The shared sandbox's settings pointed at this server.
  ferroxctl::Settings settings() const;

 private:
  TempDir dir_;
  SlapdInfo info_;
};

}  // namespace ferroxtest
