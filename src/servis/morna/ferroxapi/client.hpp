#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "morna/ferroxapi/ferroxapi.grpc.pb.h"
#include "servis/grpc_channel.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace grpc {
class ChannelInterface;
class ClientContext;
}  // namespace grpc

namespace ferroxctl {

class Clock;
class Console;

namespace fx = ::morna::ferroxapi;

/// The provisioning service client: one operation per call the tool makes.
/// Each change call queues a request and answers with its record at once; a
/// failed call returns the status as an error (see statusError), unchanged.
/// The context is the caller's: the managers pass one without deadline.
class FerroxapiClient {
 public:
  /// Over a channel (the client keeps it open as long as it lives).
  explicit FerroxapiClient(std::shared_ptr<grpc::ChannelInterface> channel);
  /// Over any stub, e.g. one a test provides.
  explicit FerroxapiClient(std::unique_ptr<fx::Ferroxapi::StubInterface> stub);
  /// Over the channel `dial` makes when the first call is sent.
  explicit FerroxapiClient(std::function<std::shared_ptr<grpc::ChannelInterface>()> dial);

  using Answer = Result<fx::RequestInformationMessage>;
  Answer EditMailbox(grpc::ClientContext& ctx, const fx::EditMailboxMessage& request);
  Answer CreateDistributionList(grpc::ClientContext& ctx,
                                const fx::CreateDistributionListMessage& request);
  Answer EditDistributionList(grpc::ClientContext& ctx,
                              const fx::EditDistributionListMessage& request);
  Answer DeleteDistributionList(grpc::ClientContext& ctx,
                                const fx::DeleteDistributionListMessage& request);
  Answer CreateContact(grpc::ClientContext& ctx, const fx::CreateContactMessage& request);
  Answer EditContact(grpc::ClientContext& ctx, const fx::EditContactMessage& request);
  Answer DeleteContact(grpc::ClientContext& ctx, const fx::DeleteContactMessage& request);
  Answer CreateGuest(grpc::ClientContext& ctx, const fx::CreateGuestMessage& request);
  Answer EditGuest(grpc::ClientContext& ctx, const fx::EditGuestMessage& request);
  /// The current record of request `request.id()`.
  Answer GetRequestMessage(grpc::ClientContext& ctx,
                           const fx::RequestInformationIdMessage& request);

  /// Each call's deadline unless its context sets one.
  CallLimits Limits{"the provisioning service"};
  /// Where every call is logged: the method and the mailbox, list, contact,
  /// guest or request it is about (never a password of the request).
  CallLog* Calls = &noCallLog();

 private:
  fx::Ferroxapi::StubInterface& stub();

  std::function<std::shared_ptr<grpc::ChannelInterface>()> dial_;
  std::unique_ptr<fx::Ferroxapi::StubInterface> stub_;
  std::once_flag dialled_;  // calls from several threads dial once
};

/// A client on a plaintext channel to host:port (no TLS, no call credentials),
/// which must name this machine (`namesThisMachine`): the requests carry
/// passwords.
/// Does not wait for the connection: a service that is not listening shows up
/// as the error of the first call; fails only for an unusable address. Its
/// calls are logged to `calls`.
Result<std::unique_ptr<FerroxapiClient>> NewFerroxapiClient(const std::string& address,
                                                            CallLog& calls = noCallLog());

/// Splits an address at its first "@": `prefix` before it, `domain` up to a
/// second "@" if there is one. Text without "@" becomes the prefix with an
/// empty domain, which the provisioning service refuses as an address.
fx::EmailAddressMessage getMailAddressMessage(std::string_view email);
/// getMailAddressMessage for each address, in order.
std::vector<fx::EmailAddressMessage> getMailAddressMessages(const std::vector<std::string>& emails);

/// The pause between two polls of a queued request: the setting
/// ferroxPollSeconds (5 s built in).
std::chrono::nanoseconds ferroxPollPause();

/// How a queued request is awaited: where the waiting is told, and the clock
/// whose sleep makes the pause between two polls.
struct FerroxWait {
  Console& console;
  Clock& clock;
  std::chrono::nanoseconds pause = ferroxPollPause();
  /// How long a request may stay unfinished before the wait gives up on it
  /// (on `clock`): a service that never finishes must not hold the run.
  std::chrono::nanoseconds patience = std::chrono::hours(1);
  /// The error of a request that ended in ERROR (the guest commands add "\n").
  std::string failureText = "Error adding users to group";
};

/// Polls the request `response` describes until it is FINISHED. Each round
/// writes "Waiting" and the status name (or number), pauses, and asks again,
/// until `how.patience` has passed: then the wait fails naming the request,
/// which the service may still carry out. A failing poll writes its error
/// and returns it; a poll answered with ERROR returns `failureText`. An
/// answer that is already FINISHED returns at once without output.
Result<void> waitForFerroxApiRequest(FerroxapiClient& client,
                                     const fx::RequestInformationMessage& response,
                                     const FerroxWait& how);

/// Every change call's follow-up, written `awaitRequest(client,
/// client.EditMailbox(ctx, request), wait, how)`: the answer of the call that
/// was just sent, its error returned as it is; with `wait`, the queued request
/// is then awaited (waitForFerroxApiRequest), otherwise the call succeeds once
/// the request is queued, silently.
Result<void> awaitRequest(FerroxapiClient& client, const FerroxapiClient::Answer& sent, bool wait,
                          const FerroxWait& how);

}  // namespace ferroxctl
