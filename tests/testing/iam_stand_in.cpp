#include "testing/iam_stand_in.hpp"

#include <httplib.h>

#include "fake/http_serving.hpp"
#include "testing/process.hpp"

namespace ferroxtest {

using json = nlohmann::json;

IamStandIn::IamStandIn()
    : ctx_(ferroxsandbox::contextForState(requiredEnv("FERROXCTL_SANDBOX_STATE"))),
      server_(std::make_unique<httplib::SSLServer>(ctx_.serverCertFile.c_str(),
                                                   ctx_.serverKeyFile.c_str())) {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    std::string path = req.path.substr(std::string("/iam-ws-legacy").size());
    seen_.push_back(
        {req.method, path, req.body.empty() ? json() : json::parse(req.body, nullptr, false)});
    IamReply reply;
    if (auto it = replies_.find(req.method + " " + path); it != replies_.end()) {
      reply = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
    }
    res.status = reply.status;
    res.set_content(reply.body, reply.contentType);
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = ferroxsandbox::serveInBackground(*server_);
}

IamStandIn::~IamStandIn() {
  server_->stop();
  thread_.join();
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
