#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake/request_log.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/operator_home.hpp"
#include "testing/process.hpp"

namespace ferroxtest {

/// A whole sandbox of its own (sandbox/ctl start in a private state
/// directory), for tests that change the institution and must not disturb
/// the shared one. `organisation` is "" for the checked-in organisation or
/// "MEMBERS:GROUPS" for a generated one; with `snapshot`, the organisation of
/// that snapshot folder instead (`--from`). Stopped on destruction.
class PrivateSandbox {
 public:
  explicit PrivateSandbox(const std::string& organisation = "", const std::string& snapshot = "");
  /// A copy of the checked-in organisation that `editSeed` changes first
  /// (handed the copy's folder, laid out as sandbox/seed/).
  explicit PrivateSandbox(const std::function<void(const std::string& seedDir)>& editSeed);
  ~PrivateSandbox();
  PrivateSandbox(const PrivateSandbox&) = delete;
  PrivateSandbox& operator=(const PrivateSandbox&) = delete;

  std::string state() const { return dir_.path(); }
  std::string settingsDir() const { return dir_ / "settings"; }
  /// The organisation's seed folder (its data/ is the operator's data folder).
  std::string seedDir() const;
  const SlapdInfo& slapd() const { return slapd_; }

  /// Every entry of both suffixes with its user attributes, as LDIF.
  std::string dump() const;
  /// The entries of the AD suffix matching `filter`, with `attributes`.
  std::string search(const std::string& filter, const std::vector<std::string>& attributes) const;
  /// Calls served so far by method, of the People service.
  std::map<std::string, int> peopleCalls() const;
  /// The requests `service` ("iam", "ferroxapi") received since the sandbox
  /// started, oldest first, secrets masked.
  std::vector<ferroxsandbox::LoggedRequest> requests(const std::string& service) const;
  /// Those after the first `seen`; sets `seen` to all there are now, so a
  /// test can look at the requests of one run at a time.
  std::vector<ferroxsandbox::LoggedRequest> requestsSince(const std::string& service,
                                                          std::size_t& seen) const;
  /// An HTTP request to the IAM service's test controls ("/_sandbox/…").
  ProcessResult iamControl(const std::string& method, const std::string& path,
                           const std::string& body = "") const;

 private:
  void start(const ProcessOptions& options, const std::string& snapshot = "");
  TempDir dir_;
  SlapdInfo slapd_;
};

/// An operator's working directory against a private sandbox, configured
/// with the sandbox's credentials (the account directory's too) and holding
/// the organisation's data/.
class OperatorWorkspace : public OperatorHome {
 public:
  explicit OperatorWorkspace(const PrivateSandbox& sandbox);
};

}  // namespace ferroxtest
