#pragma once

#include <memory>
#include <string>

#include "support/error.hpp"

namespace ferroxctl {

class CallLog;
class FerroxapiClient;
namespace iam {
class Client;
}

/// How the managers treat their provisioning requests.
struct Options {
  /// Whether each provisioning request is awaited until it has finished.
  bool BlockOnFerroxRequests = false;
};

/// The IAM web service client for `username`/`password`: server the IAM
/// origin, base URL the origin followed by "/iam-ws-legacy", and one request
/// editor (Accept JSON unless set, Basic authorization on every request);
/// its requests are logged to `calls`.
Result<std::unique_ptr<iam::Client>> getIamApiClient(const std::string& username,
                                                     const std::string& password, CallLog& calls);

namespace manager {

/// The managers' provisioning client: a plaintext channel to the built-in
/// provisioning address, not waiting for the connection. (The commands'
/// factory of the same name dials the `address` option instead.) Its calls
/// are logged to `calls`.
Result<std::unique_ptr<FerroxapiClient>> getFerroxClient(CallLog& calls);

}  // namespace manager
}  // namespace ferroxctl
