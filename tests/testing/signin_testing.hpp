#pragma once
// Helpers for the sign-in tests (included by *_test.cpp only).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client-auth/http.hpp"
#include "fake/signin_service.hpp"
#include "support/opener.hpp"
#include "support/settings.hpp"
#include "testing/process.hpp"

namespace ferroxctl::clientauth::testing {

/// Points HOME at a fresh directory for the test's lifetime, so the real
/// token cache is never touched.
class ScopedHome {
 public:
  ScopedHome() {
    if (const char* old = std::getenv("HOME")) old_ = old;
    setenv("HOME", dir_.path().c_str(), 1);
  }
  ~ScopedHome() {
    if (old_)
      setenv("HOME", old_->c_str(), 1);
    else
      unsetenv("HOME");
  }
  const std::string& path() const { return dir_.path(); }
  std::string cacheFile(const std::string& key) const {
    return dir_ / (".config/morna/cli-auth/" + key);
  }

 private:
  ferroxtest::TempDir dir_;
  std::optional<std::string> old_;
};

/// The shared sandbox's certificates, for a test's private sign-in server.
inline ferroxsandbox::SandboxContext sandboxContext() {
  return ferroxsandbox::contextForState(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE"));
}

/// A private sign-in server on a free port, with the process's settings
/// pointing at it (and trusting the sandbox CA) while it lives.
class PrivateSignin {
 public:
  explicit PrivateSignin(ferroxsandbox::SigninService::Options options = {})
      : service([&] {
          options.writeStateFiles = false;
          return options;
        }()) {
    auto ctx = sandboxContext();
    auto started = service.start(ctx);
    EXPECT_TRUE(started) << started.error().message;
    Settings s = Settings::builtIn();
    s.extraRootCAFile = ctx.caCertFile;
    s.keycloakDomain = service.address();
    setSettings(s);
  }
  ~PrivateSignin() { setSettings(Settings::builtIn()); }

  ferroxsandbox::SigninService service;
};

/// A loopback TCP port that was free a moment ago.
inline int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

/// Whether something accepts connections on 127.0.0.1:`port`.
inline bool listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

/// Holds a free port on 127.0.0.1 (listening) while it lives.
class PortHolder {
 public:
  PortHolder() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~PortHolder() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

/// The value of `key` in an address's query (not decoded), or nullopt.
inline std::optional<std::string> queryParam(const std::string& url, const std::string& key) {
  auto q = url.find('?');
  if (q == std::string::npos) return std::nullopt;
  std::string query = url.substr(
      q + 1, url.find('#') == std::string::npos ? std::string::npos : url.find('#') - q - 1);
  size_t pos = 0;
  while (pos <= query.size()) {
    auto amp = query.find('&', pos);
    std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == key) return eq == std::string::npos ? "" : pair.substr(eq + 1);
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return std::nullopt;
}

/// Sends what the callback page sends: `pairs` as JSON to `pageAddress`, with
/// the page's address (without fragment) as Referer. Returns the HTTP status.
inline int postToCallback(const std::string& pageAddress, const std::string& body) {
  std::string rest = pageAddress.substr(std::string("http://localhost:").size());
  int port = std::stoi(rest.substr(0, rest.find('/')));
  std::string path = rest.substr(rest.find('/'));
  path = path.substr(0, path.find('#'));
  httplib::Client cli("127.0.0.1", port);
  auto res = cli.Post(path.c_str(), {{"Referer", pageAddress.substr(0, pageAddress.find('#'))}},
                      body, "application/json");
  return res ? res->status : -1;
}

/// The fragment of an address as the callback page reads it: pairs split at
/// "&" and "=", not decoded.
inline nlohmann::json fragmentPairs(const std::string& address) {
  nlohmann::json pairs = nlohmann::json::object();
  auto hash = address.find('#');
  if (hash == std::string::npos) return pairs;
  std::string fragment = address.substr(hash + 1);
  size_t pos = 0;
  while (pos < fragment.size()) {
    auto amp = fragment.find('&', pos);
    std::string pair =
        fragment.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = pair.find('=');
    pairs[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return pairs;
}

/// Plays the operator's browser without a browser: loads the sign-in page,
/// follows its redirect to the callback and posts what the callback page
/// would. `act` replaces that whole behaviour when set.
class ScriptedBrowser : public Opener {
 public:
  std::function<Result<void>(const std::string&)> act;
  std::vector<std::string> opened;

  Result<void> open(const std::string& url) override {
    opened.push_back(url);
    if (act) return act(url);
    return follow(url);
  }

  /// Loads `url` at the sign-in server and delivers the outcome to the callback.
  static Result<void> follow(const std::string& url) {
    auto reply = sendHttp({"GET", url});
    if (!reply) return std::unexpected(reply.error());
    if (reply->status != 302)
      return fail("sign-in page answered {}: {}", reply->status, reply->body);
    std::string location = reply->headers["location"];
    postToCallback(location, fragmentPairs(location).dump());
    return {};
  }
};

}  // namespace ferroxctl::clientauth::testing
