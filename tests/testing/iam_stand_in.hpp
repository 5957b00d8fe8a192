#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/loopback_server.hpp"

namespace ferroxtest {

struct IamReply {
  int status = 200;
  std::string body = "{}";
  std::string contentType = "application/json";
};
struct IamRequest {
  std::string method, path;  // path below the base path "/iam-ws-legacy"
  nlohmann::json body;       // null without a body
};

/// An HTTPS stand-in for the IAM web service (sandbox certificate) that
/// answers "METHOD /path" with the replies given for it in turn, the last
/// one staying, 200 "{}" where nothing is given, and records every request.
class IamStandIn {
 public:
  IamStandIn();
  void on(const std::string& route, std::deque<IamReply> replies);
  std::vector<IamRequest> seen();
  /// The requests other than reads.
  std::vector<IamRequest> changes();
  std::string origin() const { return server_.origin(); }

 private:
  void handle(const httplib::Request& req, httplib::Response& res);

  std::mutex mu_;
  std::map<std::string, std::deque<IamReply>> replies_;
  std::vector<IamRequest> seen_;
  LoopbackServer server_;
};

}  // namespace ferroxtest
