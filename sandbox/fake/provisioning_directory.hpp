#pragma once

#include <functional>
#include <optional>
#include <string>

#include "fake/directory_admin.hpp"
#include "fake/ferroxapi_service.hpp"
#include "morna/ferroxapi/ferroxapi.pb.h"
#include "support/error.hpp"

namespace ferroxsandbox {

/// Carries finished provisioning requests out in the sandbox directory, the
/// way the institution would: mailbox edits (addresses, quota, visibility,
/// names), passwords (hashed by slapd, so a bind with them works), lists,
/// contacts and guest accounts. A request the institution would refuse (a
/// name that exists, an address another object holds, an unknown account or
/// object) changes nothing and yields the refusal's text. Every check runs
/// before the first write.
class ProvisioningDirectory {
 public:
  /// `instance` is asked for the directory on every request, so the service
  /// may start before slapd does.
  explicit ProvisioningDirectory(std::function<ferroxctl::Result<DirectoryInstance>()> instance);

  /// The refusal, or nothing when the request was carried out.
  std::optional<std::string> apply(const morna::ferroxapi::RequestInformationMessage& request);

 private:
  std::function<ferroxctl::Result<DirectoryInstance>()> instance_;
};

/// The directory of the sandbox whose state directory is `stateDir`.
ferroxctl::Result<DirectoryInstance> sandboxDirectory(const std::string& stateDir);

/// The sandbox's provisioning service: requests carried out in the directory
/// of `ctx.stateDir`, call counts in STATE/calls/ferroxapi.json, and the time
/// a request takes to finish from `ctx.speed`, or from
/// FERROX_PROVISIONING_DELAY_MS (milliseconds) when that is set (0: requests
/// finish within the change call).
std::unique_ptr<FerroxapiService> makeSandboxFerroxapi(const SandboxContext& ctx);

/// The stored forms of a quota, as the directory reads them back
/// ("mDBUseDefaults", "mDBStorageQuota"); nothing for NO_CHANGE_TO_QUOTA.
std::vector<AttributeChange> quotaAttributes(morna::ferroxapi::QuotaSetting quota);

}  // namespace ferroxsandbox
