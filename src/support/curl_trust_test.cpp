#include "support/curl_trust.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "fake/http_serving.hpp"
#include "fake/service.hpp"
#include "testing/process.hpp"

namespace ferroxctl {
namespace {

namespace fs = std::filesystem;

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// An HTTPS server on loopback with the given certificate, answering "ok".
class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key) : server_(cert.c_str(), key.c_str()) {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = ferroxsandbox::serveInBackground(server_);
  }
  ~TlsServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
};

struct Easy {
  Easy() : handle(curl_easy_init(), curl_easy_cleanup) {}
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle;
};

// One GET of https://<host>:<port>/ (the host name resolved to 127.0.0.1)
// on a new connection, trusting the process's roots plus `extraRoots`.
CURLcode fetch(CURL* c, const std::string& host, int port, const std::string& extraRoots) {
  curl_easy_reset(c);
  std::string url = "https://" + host + ":" + std::to_string(port) + "/";
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(
      curl_slist_append(nullptr, (host + ":" + std::to_string(port) + ":127.0.0.1").c_str()),
      curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  trustProcessRoots(c, extraRoots);
  return curl_easy_perform(c);
}

// The sandbox's two unrelated CAs, each with a certificate for 127.0.0.1
// and localhost: ca.pem plays the institution's root, other-ca.pem a root
// nobody trusts.
class CurlTrustTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  void SetUp() override {
    ASSERT_GT(sandboxSigned.port(), 0);
    ASSERT_GT(otherSigned.port(), 0);
  }

  std::string pki = ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE") + "/pki";
  std::string sandboxRoot = pki + "/ca.pem";
  TlsServer sandboxSigned{pki + "/server.pem", pki + "/server.key"};
  TlsServer otherSigned{pki + "/other-server.pem", pki + "/other-server.key"};
  ferroxtest::TempDir dir;
};

TEST_F(CurlTrustTest, EveryConnectionIsCheckedAgainstTheSharedStore) {
  std::string notPem = dir / "not-a-root.pem";
  std::ofstream(notPem) << "no certificate here\n";
  struct Case {
    const char* name;
    int port;
    std::string host;
    std::string extraRoots;
    CURLcode expected;
  } cases[] = {
      {"sandbox-signed, sandbox root trusted", sandboxSigned.port(), "127.0.0.1", sandboxRoot,
       CURLE_OK},
      {"other-signed with the same store", otherSigned.port(), "127.0.0.1", sandboxRoot,
       CURLE_PEER_FAILED_VERIFICATION},
      {"sandbox-signed by its other name", sandboxSigned.port(), "localhost", sandboxRoot,
       CURLE_OK},
      {"sandbox-signed under a name it does not hold", sandboxSigned.port(), "wrong.example",
       sandboxRoot, CURLE_PEER_FAILED_VERIFICATION},
      {"sandbox-signed, platform roots only", sandboxSigned.port(), "127.0.0.1", "",
       CURLE_PEER_FAILED_VERIFICATION},
      {"other-signed, platform roots only", otherSigned.port(), "127.0.0.1", "",
       CURLE_PEER_FAILED_VERIFICATION},
      {"extra file without a root", sandboxSigned.port(), "127.0.0.1", notPem,
       CURLE_SSL_CACERT_BADFILE},
      {"sandbox-signed again after all that", sandboxSigned.port(), "127.0.0.1", sandboxRoot,
       CURLE_OK},
      {"other-signed again", otherSigned.port(), "localhost", sandboxRoot,
       CURLE_PEER_FAILED_VERIFICATION},
  };
  // A handle of its own per case, as every client keeps one trust setting
  // per handle: libcurl would resume a handle's earlier TLS session with the
  // same server without looking at the certificate again.
  for (const auto& c : cases) {
    Easy easy;
    EXPECT_EQ(fetch(easy.handle.get(), c.host, c.port, c.extraRoots), c.expected) << c.name;
  }
}

TEST_F(CurlTrustTest, RootsAreReadOncePerProcessForAllConnections) {
  // A file of its own, so no earlier test has read a store for it.
  std::string roots = dir / "roots.pem";
  fs::copy_file(sandboxRoot, roots);
  std::size_t before = trustStoreReads();
  Easy first, second;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(fetch(first.handle.get(), "127.0.0.1", sandboxSigned.port(), roots), CURLE_OK);
    EXPECT_EQ(fetch(second.handle.get(), "localhost", sandboxSigned.port(), roots), CURLE_OK);
    EXPECT_EQ(fetch(second.handle.get(), "127.0.0.1", otherSigned.port(), roots),
              CURLE_PEER_FAILED_VERIFICATION);
  }
  EXPECT_EQ(trustStoreReads() - before, 1u);

  // A store that could not be read is not kept: once the file is there, it works.
  std::string later = dir / "later.pem";
  EXPECT_EQ(fetch(first.handle.get(), "127.0.0.1", sandboxSigned.port(), later),
            CURLE_SSL_CACERT_BADFILE);
  fs::copy_file(sandboxRoot, later);
  EXPECT_EQ(fetch(first.handle.get(), "127.0.0.1", sandboxSigned.port(), later), CURLE_OK);
}

}  // namespace
}  // namespace ferroxctl
