#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/error.hpp"

namespace grpc {
class Channel;
class Status;
}  // namespace grpc

namespace ferroxctl {

/// The text of a failed call, in the form operators know from the services'
/// other clients: "rpc error: code = Unavailable desc = <message>".
Error statusError(const grpc::Status& status);

/// A channel to host:port over TLS. The server is checked against the system's
/// trusted roots plus settings().extraRootCAFile, and against the host part of
/// the address. The dial does not wait: an unreachable server shows up as the
/// error of the first call. Fails only for an unusable address or trust store.
Result<std::shared_ptr<grpc::Channel>> dialTls(const std::string& address);

/// A channel to host:port without any transport security; does not wait.
Result<std::shared_ptr<grpc::Channel>> dialPlaintext(const std::string& address);

/// dialPlaintext put off until the channel is first needed: the address is
/// checked now, the channel made by the returned function. (gRPC starts its
/// threads with the first channel, which a command that never calls the
/// service should not pay for.)
Result<std::function<std::shared_ptr<grpc::Channel>()>> deferPlaintext(const std::string& address);

}  // namespace ferroxctl
