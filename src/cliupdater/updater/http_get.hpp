#pragma once

#include <expected>
#include <string>

namespace ferroxctl::updater {

/// The answer to a GET: status code and the whole body.
struct HttpAnswer {
  long status = 0;
  std::string body;
};

/// Why a GET gave no answer. `whileReading` tells a failure after the server
/// began to answer (the body broke off) from one before (no connection, TLS
/// refused, no status line), since the update reports the two differently.
struct HttpFailure {
  bool whileReading = false;
  std::string message;
};

/// Fetches documents over HTTPS. Abstract so the update can be driven against
/// any server in tests.
class HttpGetter {
 public:
  virtual ~HttpGetter() = default;
  /// GETs `url`, following redirects to HTTPS addresses only. Any status is an
  /// answer; only a failure to get one is a failure.
  virtual std::expected<HttpAnswer, HttpFailure> get(const std::string& url) = 0;
};

/// HttpGetter over libcurl. Peers are checked against the system's trusted
/// roots plus, when `extraRootCAFile` is not empty, the roots in that PEM file.
class CurlGetter : public HttpGetter {
 public:
  explicit CurlGetter(std::string extraRootCAFile);
  std::expected<HttpAnswer, HttpFailure> get(const std::string& url) override;

 private:
  std::string extraRootCAFile_;
};

}  // namespace ferroxctl::updater
