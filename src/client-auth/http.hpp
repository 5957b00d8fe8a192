#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl::clientauth {

/// One HTTP request to the sign-in server.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::string contentType;  // empty: no body
  std::string body;
  bool basicAuth = false;
  std::string username;
  std::string password;
  bool allowPlainHttp = false;  // only an insecure client talking to the local machine
  /// Token answers and key sets are a few KiB; a longer answer is refused.
  std::size_t maxBody = 1024 * 1024;
  /// The whole exchange, from connecting to the last byte of the answer.
  std::chrono::milliseconds deadline{std::chrono::seconds(60)};
  /// Where the request is logged, as this operation on the address's path
  /// with the answer's status (never a form field or a credential).
  CallLog* calls = &noCallLog();
  const char* operation = "request";
};

struct HttpReply {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case; the last of repeated ones
};

/// Sends `request` over HTTPS (plain HTTP only when allowed; trusting the system store and the
/// configured extra root certificate) and returns the answer whatever its status. Errors are
/// transport failures only, among them an answer beyond `maxBody` or
/// `deadline` (the error names the sign-in server and the limit).
/// When `answerStarted` is given, it tells after a failure whether the answer
/// had begun to arrive (the failure came while reading it).
Result<HttpReply> sendHttp(const HttpRequest& request, bool* answerStarted = nullptr);

/// "k=v&k=v" with both sides percent-encoded, in the given order.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace ferroxctl::clientauth
