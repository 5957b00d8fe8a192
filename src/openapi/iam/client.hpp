#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl::iam {

/// Header fields of a request; names compare without regard to letter case.
class Headers {
 public:
  /// The value of `name`, "" when absent.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  /// Replaces every field of that name with one field.
  void Set(std::string name, std::string value);
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

/// One HTTP request as the client is about to send it.
struct HttpRequest {
  std::string method;
  std::string url;
  Headers headers;
  std::string body;
};

/// One HTTP answer: status, header fields and the whole body.
struct HttpResponse {
  long StatusCode = 0;
  Headers Header;
  std::string Body;
};

/// Runs before every request and may change it; an error stops the request.
using RequestEditorFn = std::function<Result<void>(HttpRequest&)>;

/// Sends requests. Abstract so a test can stand in for the network.
class HttpRequestDoer {
 public:
  virtual ~HttpRequestDoer() = default;
  /// The answer whatever its status; errors are transport failures only.
  virtual Result<HttpResponse> Do(const HttpRequest& request) = 0;
};

/// HTTPS only (every request carries the IAM password) over libcurl,
/// trusting the system's roots plus the deployment's extra root file. No
/// request waits forever or fills the memory: connecting is limited, a
/// request is abandoned once nothing has moved for `StallLimit` or when the
/// whole answer has not arrived within `Deadline`, and an answer body longer
/// than `MaxBody` bytes is refused as soon as it is announced or exceeded.
/// These failures name the IAM web service and the limit.
class CurlDoer : public HttpRequestDoer {
 public:
  std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(30)};
  std::chrono::seconds StallLimit{std::chrono::minutes(2)};
  std::chrono::milliseconds Deadline{std::chrono::minutes(5)};
  /// The largest member lists of the institution are a few MiB.
  std::size_t MaxBody = 64 * 1024 * 1024;

  Result<HttpResponse> Do(const HttpRequest& request) override;

 private:
  // Handles that are not in use: a request takes one (or makes one when all
  // are busy) and gives it back. One after the other, requests share one
  // handle, whose connection cache keeps the TLS connection to the service
  // open, so a sync of hundreds of changes does not load the trust store and
  // shake hands once per change; at the same time (the workers of a parallel
  // run), each has a handle and a connection of its own.
  std::mutex mutex_;
  std::vector<std::shared_ptr<void>> idle_;
};

/// The IAM web service client: where it sends and what every request gets.
/// The operations (operations.hpp) build on it.
class Client {
 public:
  /// The base URL, always ending in "/"; operation paths are resolved below it.
  std::string Server;
  /// Applied in order before every request.
  std::vector<RequestEditorFn> RequestEditors;
  /// What sends the requests; a CurlDoer unless an option replaces it.
  std::shared_ptr<HttpRequestDoer> Doer = std::make_shared<CurlDoer>();
  /// Where every request is logged: the operation, the path below the base
  /// URL, the answer's status and the time it took (never a header or body).
  CallLog* Calls = &noCallLog();

  /// Runs every request editor on `request`; the first error is returned.
  Result<void> applyRequestEditors(HttpRequest& request) const;
  /// Applies the editors and sends. A failure to get an answer is reported
  /// with the name of `operation`, the method and the address.
  Result<HttpResponse> Send(HttpRequest request, std::string_view operation) const;
};

using ClientOption = std::function<Result<void>(Client&)>;

/// A client for `server` with `options` applied in order; the server ends up
/// ending in "/". Fails when an option fails.
Result<std::unique_ptr<Client>> NewClient(std::string server, std::vector<ClientOption> options);
/// Replaces the server with `baseURL`, which must be an https URL.
ClientOption WithBaseURL(std::string baseURL);
/// Appends a request editor.
ClientOption WithRequestEditorFn(RequestEditorFn fn);
/// Replaces what sends the requests.
ClientOption WithHTTPClient(std::shared_ptr<HttpRequestDoer> doer);
/// Logs every request to `calls`.
ClientOption WithCallLog(CallLog& calls);

/// The editor of the tool's IAM requests: "Accept: application/json" unless
/// the request already names what it accepts, then HTTP Basic authorization
/// from `username` and `password`.
RequestEditorFn acceptJsonWithBasicAuth(std::string username, std::string password);

}  // namespace ferroxctl::iam
