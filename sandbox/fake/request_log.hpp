#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxsandbox {

/// One request as a simulated service received it: the operation (as the
/// tool's client names it: "UpdatePutGroupMembers2", "EditMailbox"), the
/// HTTP method ("POST" for gRPC), the path, and the body (JSON; a gRPC
/// message in its JSON form with the proto field names) with every secret
/// masked. It lets a test check the exact request a change sends.
struct LoggedRequest {
  std::string operation;
  std::string method;
  std::string path;
  nlohmann::json body;
};

/// `body` with the value of every member whose key names a secret (holds
/// "passw", "secret" or "token", in any case) replaced by "***" when it is
/// not empty; an empty value stays empty, so a test sees whether one was sent.
nlohmann::json maskSecrets(nlohmann::json body);

/// The requests of one service, kept in memory and, when it has a file,
/// appended to it as one JSON line each (STATE/requests/<service>.jsonl).
class RequestLog {
 public:
  /// Empties `file` (a fresh log per start of the sandbox); "" keeps none.
  explicit RequestLog(std::string file = "");
  /// Masks the body's secrets and keeps the request.
  void record(LoggedRequest request);
  std::vector<LoggedRequest> entries() const;

 private:
  mutable std::mutex mu_;
  std::string file_;
  std::vector<LoggedRequest> entries_;
};

/// The requests of a log file, oldest first.
ferroxctl::Result<std::vector<LoggedRequest>> readRequestLog(const std::string& file);

/// STATE/requests/<service>.jsonl.
std::string requestLogFile(const std::string& stateDir, const std::string& service);

}  // namespace ferroxsandbox
