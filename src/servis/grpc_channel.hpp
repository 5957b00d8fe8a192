#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/error.hpp"

namespace grpc {
class Channel;
class Status;
}  // namespace grpc

namespace ferroxctl {

struct TrustLocations;

/// Who answers a client's calls (named in a failure at a limit) and how long
/// one call may take when its context sets no deadline of its own.
struct CallLimits {
  const char* peer = "the service";
  std::chrono::milliseconds deadline{std::chrono::minutes(2)};
};

/// The text of a failed call: statusError's, with the limit named when the
/// call ended at its deadline or at the largest answer a channel takes.
Error callError(const grpc::Status& status, const CallLimits& limits);

/// The text of a failed call, in the form operators know from the services'
/// other clients: "rpc error: code = Unavailable desc = <message>".
Error statusError(const grpc::Status& status);

/// The largest message a channel takes from a server; a longer answer fails
/// the call (ResourceExhausted) before it is kept.
inline constexpr int kMaxAnswerMessage = 4 * 1024 * 1024;

/// Whether a gRPC target "host:port" names this machine (localhost,
/// 127.0.0.1, [::1]). Any other form (a resolver scheme, a name that merely
/// starts like "localhost") does not.
bool namesThisMachine(const std::string& address);

/// A channel to host:port over TLS. The server is checked against the system's
/// trusted roots plus settings().extraRootCAFile, and against the host part of
/// the address. Every channel takes answers of at most kMaxAnswerMessage. The dial does not wait:
/// an unreachable or untrusted server shows up as the error of the first call
/// (Unavailable, with the reason the certificate was refused). Fails only for an unusable
/// address or trust store.
Result<std::shared_ptr<grpc::Channel>> dialTls(const std::string& address);

/// dialTls trusting the roots of `trust` instead of the platform's.
Result<std::shared_ptr<grpc::Channel>> dialTls(const std::string& address,
                                               const TrustLocations& trust);

/// A channel to host:port without any transport security; does not wait.
Result<std::shared_ptr<grpc::Channel>> dialPlaintext(const std::string& address);

/// dialPlaintext put off until the channel is first needed: the address is
/// checked now, the channel made by the returned function. (gRPC starts its
/// threads with the first channel, which a command that never calls the
/// service should not pay for.)
Result<std::function<std::shared_ptr<grpc::Channel>()>> deferPlaintext(const std::string& address);

/// Stops abseil's mutex deadlock detection for the rest of the process.
/// Debian builds abseil with it on, and it then records the order of every
/// lock gRPC takes (a graph walked at each acquisition); the programs turn it
/// off at start, while the tests keep it to find a lock-order fault.
void stopMutexDeadlockDetection();

}  // namespace ferroxctl
