/*
 * Answers IAM requests from scripted replies and records them for later checks. Requests arrive on
 * the server's thread while the test calls on() and seen(), so one mutex guards both the script
 * and the record.
 */
#include "testing/iam_stand_in.hpp"

#include <httplib.h>

namespace ferroxtest {

using json = nlohmann::json;

IamStandIn::IamStandIn()
    : server_([this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }) {}

void IamStandIn::handle(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mu_);
  // Cuts by length: "/iam-ws-legacy/users" becomes "/users".
  std::string path = req.path.substr(std::string("/iam-ws-legacy").size());
  // Parsing does not throw; a malformed body is recorded as a discarded value.
  seen_.push_back(
      {req.method, path, req.body.empty() ? json() : json::parse(req.body, nullptr, false)});
  IamReply reply;
  if (auto it = replies_.find(req.method + " " + path); it != replies_.end()) {
    reply = it->second.front();
    // Replies A, B are served as A, B, B and so on.
    if (it->second.size() > 1) it->second.pop_front();
  }
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType);
}

void IamStandIn::on(const std::string& route, std::deque<IamReply> replies) {
  std::lock_guard lock(mu_);
  replies_[route] = std::move(replies);
}

std::vector<IamRequest> IamStandIn::seen() {
  std::lock_guard lock(mu_);
  return seen_;
}

std::vector<IamRequest> IamStandIn::changes() {
  auto all = seen();
  std::erase_if(all, [](const IamRequest& r) { return r.method == "GET"; });
  return all;
}

}  // namespace ferroxtest
