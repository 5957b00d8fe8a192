#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace ferroxctl::updater {

/// The answer to a GET: status code and the whole body (empty when the body
/// went to a sink).
struct HttpAnswer {
  long status = 0;
  std::string body;
};

/// Why a GET gave no answer. `whileReading` tells a failure after the server
/// began to answer (the body broke off, was too large or stalled) from one
/// before (no connection, TLS refused, no status line), since the update
/// reports the two differently.
struct HttpFailure {
  bool whileReading = false;
  std::string message;
};

/// What one GET may take, so that no server can make it hold unbounded memory
/// or time.
struct GetLimits {
  /// A body longer than this fails the GET.
  std::size_t maxBody = 16 << 10;
  /// The whole request, connecting included; zero: only the connect timeout
  /// and stall limit of the getter apply.
  std::chrono::milliseconds timeLimit{0};
  /// When set, takes the body piece by piece instead of HttpAnswer::body;
  /// returning false stops the transfer (a failure while reading).
  std::function<bool(std::string_view)> sink;
};

/// Fetches documents over HTTPS. Abstract so the update can be driven against
/// any server in tests.
class HttpGetter {
 public:
  virtual ~HttpGetter() = default;
  /// GETs `url`, following redirects to HTTPS addresses only. Any status is an
  /// answer; only a failure to get one, or a body beyond `limits`, is a failure.
  virtual std::expected<HttpAnswer, HttpFailure> get(const std::string& url,
                                                     const GetLimits& limits) = 0;
};

/// How long a CurlGetter waits: for a connection (TLS included), and for
/// progress once connected (less than `stallBytes` in `stallTime` is a stall).
struct Patience {
  std::chrono::seconds connect{10};
  std::chrono::seconds stallTime{30};
  long stallBytes = 1024;
};

/// HttpGetter over libcurl. Peers are checked against the system's trusted
/// roots plus, when `extraRootCAFile` is not empty, the roots in that PEM file.
class CurlGetter : public HttpGetter {
 public:
  explicit CurlGetter(std::string extraRootCAFile, Patience patience = {});
  std::expected<HttpAnswer, HttpFailure> get(const std::string& url,
                                             const GetLimits& limits) override;

 private:
  std::string extraRootCAFile_;
  Patience patience_;
};

}  // namespace ferroxctl::updater
