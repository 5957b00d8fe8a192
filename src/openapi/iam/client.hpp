#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// Runs before every request and may change it; an error stops the request.
using RequestEditorFn = std::function<Result<void>(HttpRequest&)>;

/// The IAM web service client: where it sends and what every request gets.
/// The operations themselves build on these two.
class Client {
 public:
  /// The base URL, always ending in "/"; operation paths are resolved below it.
  std::string Server;
  /// Applied in order before every request.
  std::vector<RequestEditorFn> RequestEditors;

  /// Runs every request editor on `request`; the first error is returned.
  Result<void> applyRequestEditors(HttpRequest& request) const;
};

using ClientOption = std::function<Result<void>(Client&)>;

/// A client for `server` with `options` applied in order; the server ends up
/// ending in "/". Fails when an option fails.
Result<std::unique_ptr<Client>> NewClient(std::string server, std::vector<ClientOption> options);
/// Replaces the server with `baseURL` (an http or https URL).
ClientOption WithBaseURL(std::string baseURL);
/// Appends a request editor.
ClientOption WithRequestEditorFn(RequestEditorFn fn);

/// The editor of the tool's IAM requests: "Accept: application/json" unless
/// the request already names what it accepts, then HTTP Basic authorization
/// from `username` and `password`.
RequestEditorFn acceptJsonWithBasicAuth(std::string username, std::string password);

}  // namespace ferroxctl::iam
