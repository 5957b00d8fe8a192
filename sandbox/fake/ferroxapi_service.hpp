#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake/grpc_server.hpp"
#include "fake/request_log.hpp"
#include "fake/service.hpp"
#include "morna/ferroxapi/ferroxapi.pb.h"

namespace ferroxsandbox {

/// One request in the provisioning queue and where it stands.
struct QueuedRequest {
  /// The record as the service answers it (id, packed request, status, ...).
  morna::ferroxapi::RequestInformationMessage info;
  /// Statuses still to come, one per poll of GetRequestMessage.
  std::vector<morna::ferroxapi::RequestStatus> next;
  int polls = 0;
  /// With a delay: when a poll first finds the request finished.
  std::optional<std::chrono::steady_clock::time_point> readyAt;
  /// The request as sent, passwords included; `info.request` has them blanked,
  /// so no answer, copy or log ever shows them.
  google::protobuf::Any sent;
};

/// The provisioning service: every change call is checked, queued and answered
/// at once with the request's record; GetRequestMessage reports its state.
/// Plaintext gRPC without credentials, as the real service on the workstation.
class FerroxapiService : public GrpcFakeService {
 public:
  /// The statuses a new request goes through: the first is in the change
  /// call's answer, every poll moves one step on, the last one stays.
  using Script = std::vector<morna::ferroxapi::RequestStatus>;
  /// Carries a request out when it reaches FINISHED. An error text turns it
  /// into ERROR with that comment instead.
  using Executor =
      std::function<std::optional<std::string>(const morna::ferroxapi::RequestInformationMessage&)>;

  explicit FerroxapiService(GrpcListen listen = {.tls = false});
  ~FerroxapiService() override;

  std::string name() const override { return "ferroxapi"; }  // setting provisioningAddress

  /// For requests queued from now on. The default finishes them at once.
  /// A script takes precedence over a delay.
  void setScript(Script script);
  /// For requests queued from now on: they are answered ENQUEUED, polls
  /// before `delay` has passed answer PROCESSING, the first one after it
  /// carries the request out. Zero (the default) finishes them in the call.
  void setDelay(std::chrono::milliseconds delay);
  /// Where the delay's time is read (the steady clock unless a test hands in
  /// its own, so that it decides when a delay has passed).
  void setClock(std::function<std::chrono::steady_clock::time_point()> now);
  /// While held, every request (queued before or after) is answered ENQUEUED
  /// and then PROCESSING, and nothing is carried out; once released, the
  /// next poll of a request queued while held finishes it. For a test that
  /// acts while a change waits.
  void setHeld(bool held);
  /// Called with the method of each call before it is served (on a server
  /// thread); when it returns true the call changes nothing and fails
  /// UNAVAILABLE. For a test that kills the tool at a step.
  using CallHook = std::function<bool(const std::string& method)>;
  void setCallHook(CallHook hook);
  /// Calls served so far, by method name ("EditMailbox", "GetRequestMessage", ...).
  std::map<std::string, int> callCounts() const;
  /// Also writes the call counts as a JSON object to `path` after every call.
  void setCallCountFile(std::string path);
  /// The hook that applies finished requests (e.g. to the directory).
  void setExecutor(Executor executor);
  /// Also appends every request (secrets masked) to `path`, one JSON line each.
  void setRequestLogFile(std::string path);
  /// Every call served so far, secrets masked, oldest first.
  std::vector<LoggedRequest> requests() const;
  /// A copy of the queue, oldest first.
  std::vector<QueuedRequest> queue() const;

  class Impl;

 private:
  grpc::Service& implementation() override;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferroxsandbox
