#pragma once
// Helpers for the sign-in tests (included by *_test.cpp only).

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client-auth/client.hpp"
#include "client-auth/http.hpp"
#include "fake/signin_service.hpp"
#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/opener.hpp"
#include "support/settings.hpp"
#include "testing/chromium.hpp"
#include "testing/loopback_port.hpp"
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

/// The built-in client in `flow` on a free port, opening sign-in pages with
/// `opener`, printing to `console` and reading the time from `clock`.
inline Client testClient(int flow, Opener& opener, Console& console,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20),
                         Clock& clock = systemClock()) {
  Client c = BuiltInClient({console, clock, opener});
  c.Flow = flow;
  c.Ports = {freePort()};
  c.authorizationTimeout = timeout;
  return c;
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

using ferroxtest::PortHolder;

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
/// `contentType` and `headers` let a test post as some other page would.
inline int postToCallback(const std::string& pageAddress, const std::string& body,
                          const std::string& contentType = "application/json",
                          httplib::Headers headers = {}) {
  std::string rest = pageAddress.substr(std::string("http://localhost:").size());
  int port = std::stoi(rest.substr(0, rest.find('/')));
  std::string path = rest.substr(rest.find('/'));
  path = path.substr(0, path.find('#'));
  httplib::Client cli("127.0.0.1", port);
  headers.emplace("Referer", pageAddress.substr(0, pageAddress.find('#')));
  auto res = cli.Post(path.c_str(), headers, body, contentType.c_str());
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

/// An opener that must not be reached: the result has to come from the
/// cache or a refresh.
struct NoBrowser : Opener {
  Result<void> open(const std::string& url) override {
    ADD_FAILURE() << "browser opened for " << url;
    return fail("no browser");
  }
};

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

  /// Loads `url` at the sign-in server and delivers the outcome to the
  /// callback, with the fragment's pairs changed by `edit` on the way (an
  /// attacker between the server and the program).
  static Result<void> follow(const std::string& url,
                             const std::function<void(nlohmann::json&)>& edit = {}) {
    auto reply = sendHttp({"GET", url});
    if (!reply) return std::unexpected(reply.error());
    if (reply->status != 302)
      return fail("sign-in page answered {}: {}", reply->status, reply->body);
    std::string location = reply->headers["location"];
    auto pairs = fragmentPairs(location);
    if (edit) edit(pairs);
    postToCallback(location, pairs.dump());
    return {};
  }
};

/// Chromium trusts the sandbox server by its public key only (base64 SHA-256
/// of the SubjectPublicKeyInfo), not every certificate.
inline std::string spkiHash(const std::string& certFile) {
  FILE* f = std::fopen(certFile.c_str(), "r");
  if (!f) return "";
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return "";
  unsigned char* der = nullptr;
  int len = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<size_t>(len), digest);
  OPENSSL_free(der);
  X509_free(cert);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

/// Headless Chromium with a fresh profile in `profile`, trusting the sandbox
/// server certificate.
inline std::vector<std::string> chromiumArgs(const std::string& profile) {
  auto args = ferroxtest::headlessChromium(profile);
  args.push_back("--ignore-certificate-errors-spki-list=" +
                 spkiHash(sandboxContext().serverCertFile));
  return args;
}

/// Starts `args` in the background with standard output into `out` and
/// standard error into `log` (appending); -1 when it cannot start.
inline pid_t spawnLogged(std::vector<std::string> args, const std::string& out,
                         const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

/// Ends a process started by spawnLogged and reaps it.
inline void endProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

/// The sandbox's certified OpenID provider (sandbox/oidc): the shared one that
/// sandbox/ctl starts, or a private one a test starts with the same script.
struct CertifiedProvider {
  std::string dir;  // its state directory
  std::string keycloakDomain;
  std::string issuer;
  std::string operatorName, operatorPassword, operatorSub;  // the test user
  std::string controlSecret;
  pid_t owned = -1;

  /// The provider of the shared sandbox.
  static CertifiedProvider shared() {
    return load(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE") + "/oidc");
  }
  /// A private provider in `dir`, with the shared sandbox's certificate and
  /// service account; `options` go to the provider (e.g. "--access-ttl", "60").
  static CertifiedProvider start(const std::string& dir, std::vector<std::string> options = {}) {
    std::string state = ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE");
    auto ctx = sandboxContext();
    std::vector<std::string> argv = {
        ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/oidc/ctl",
        "start",
        dir,
        ctx.serverCertFile,
        ctx.serverKeyFile,
        state + "/signin/service-account.json"};
    argv.insert(argv.end(), options.begin(), options.end());
    auto r = ferroxtest::runProcess(argv);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return load(dir);
  }
  static CertifiedProvider load(const std::string& dir) {
    CertifiedProvider p;
    p.dir = dir;
    auto provider =
        nlohmann::json::parse(ferroxtest::slurp(dir + "/provider.json"), nullptr, false);
    auto user = nlohmann::json::parse(ferroxtest::slurp(dir + "/operator.json"), nullptr, false);
    auto control = nlohmann::json::parse(ferroxtest::slurp(dir + "/control.json"), nullptr, false);
    EXPECT_TRUE(provider.is_object() && user.is_object() && control.is_object())
        << "no OpenID provider in " << dir;
    if (!provider.is_object() || !user.is_object() || !control.is_object()) return p;
    p.keycloakDomain = provider["keycloakDomain"];
    p.issuer = provider["issuer"];
    p.operatorName = user["username"];
    p.operatorPassword = user["password"];
    p.operatorSub = user["sub"];
    p.controlSecret = control["secret"];
    return p;
  }
  /// Signs with a new key from now on (the previous one stays published, the
  /// one before it goes).
  Result<void> rotateKeys() const {
    httplib::Client c(keycloakDomain);
    c.set_ca_cert_path(sandboxContext().caCertFile.c_str());
    c.enable_server_certificate_verification(true);
    auto res = c.Post("/sandbox/rotate-keys", {{"Authorization", "Bearer " + controlSecret}}, "",
                      "text/plain");
    if (!res || res->status != 200) return fail("rotating the provider's keys failed");
    return {};
  }
  /// Stops a private provider.
  void stop() const {
    ferroxtest::runProcess(
        {ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/oidc/ctl", "stop", dir});
  }
};

/// The operator at a real browser: headless Chromium opens the sign-in page,
/// and a small driver (sandbox/oidc/browser.mjs) types the test user into the
/// provider's login form. `clientId`, when set, replaces the address's
/// client_id on the way (a sign-in meant for another application).
class OperatorBrowser : public Opener {
 public:
  OperatorBrowser(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {}
  ~OperatorBrowser() override {
    for (pid_t pid : pids_) endProcess(pid);
  }
  std::string clientId;

  Result<void> open(const std::string& url) override {
    std::string address = url;
    if (!clientId.empty()) {
      auto at = address.find("client_id=");
      auto end = address.find('&', at);
      address.replace(at, end - at, "client_id=" + clientId);
    }
    std::vector<std::string> args = {
        "node",       ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/oidc/browser.mjs",
        "--user",     user_,
        "--password", password_,
        address,      "--"};
    auto chromium = chromiumArgs(profile_.path());
    args.insert(args.end(), chromium.begin(), chromium.end());
    pid_t pid = spawnLogged(args, log(), log());
    if (pid < 0) return fail("cannot start the browser driver");
    pids_.push_back(pid);
    return {};
  }
  std::string log() const { return profile_ / "browser.log"; }
  /// Waits for the driver's end (it ends once the callback page is done).
  void finish() {
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    pids_.clear();
  }

 private:
  std::string user_, password_;
  ferroxtest::TempDir profile_;
  std::vector<pid_t> pids_;
};

}  // namespace ferroxctl::clientauth::testing
