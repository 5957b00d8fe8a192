// Sign-in through a real browser: headless Chromium plays the operator's
// browser against the sandbox sign-in server.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "client-auth/callback_server.hpp"
#include "client-auth/client.hpp"
#include "support/console.hpp"
#include "testing/chromium.hpp"
#include "testing/signin_testing.hpp"

// posix_spawn takes the child's environment as an argument; passing this one on lets the browser
// inherit the variables of the test process.
extern char** environ;

namespace ferroxctl::clientauth {
namespace {

using namespace testing;

using ferroxtest::kChromium;

// Chromium trusts the sandbox server by its public key only (base64 SHA-256
// of the SubjectPublicKeyInfo), not every certificate.
std::string spkiHash(const std::string& certFile) {
  FILE* f = std::fopen(certFile.c_str(), "r");
  if (!f) return "";
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return "";
  // With a null pointer i2d_PUBKEY allocates the buffer itself, so it is released with
  // OPENSSL_free. X509_get0_pubkey merely lends the key, so the certificate has to live until the
  // encoding is done.
  unsigned char* der = nullptr;
  int len = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<size_t>(len), digest);
  OPENSSL_free(der);
  X509_free(cert);
  // A 32-byte digest becomes 44 base64 characters, and EVP_EncodeBlock adds a terminating NUL that
  // its return value does not count: 45 of the 64 bytes are used and the string is 44 long.
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

std::vector<std::string> chromiumArgs(const std::string& profile) {
  auto args = ferroxtest::headlessChromium(profile);
  args.push_back("--ignore-certificate-errors-spki-list=" +
                 spkiHash(sandboxContext().serverCertFile));
  return args;
}

// Starts `args` with standard output into `out` and standard error into `log`.
pid_t spawn(std::vector<std::string> args, const std::string& out, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both files are opened for appending because ChromiumOpener passes the same path twice. Two
  // separate descriptors without O_APPEND would each write from their own offset and overwrite one
  // another.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The pointers borrow the strings in args, which this function owns by value, so they stay valid
  // through the posix_spawn call. The list must end with a null pointer, and argv[0] is used as a
  // path without a PATH search.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Opens the sign-in address in a headless Chromium of its own, ended with the test.
class ChromiumOpener : public Opener {
 public:
  Result<void> open(const std::string& url) override {
    auto args = chromiumArgs(profile_.path());
    args.push_back(url);
    pid_ = spawn(args, log(), log());
    if (pid_ < 0) return fail("cannot start {}", kChromium);
    return {};
  }
  // The process ID stays at -1 if no browser was started, and kill with -1 would signal every
  // process the user may signal, hence the early return. Waiting after SIGTERM reaps the child and
  // ensures that it has gone before profile_ is destroyed, since members are destroyed after this
  // body.
  ~ChromiumOpener() override {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string log() const { return profile_ / "chromium.log"; }

 private:
  ferroxtest::TempDir profile_;
  pid_t pid_ = -1;
};

class BrowserSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << kChromium << " is not installed";
  }
  ScopedHome home;
  PrivateSignin signin;
};

TEST_F(BrowserSignInTest, HeadlessChromiumCompletesBothFlows) {
  // Flow 0 receives the tokens through the page, flow 1 a code that is exchanged for them.
  // Authenticate answers from a valid cached result before it opens a browser, so each round has a
  // ScopedHome of its own.
  for (int flow : {0, 1}) {
    ScopedHome fresh;
    ChromiumOpener chromium;
    StringConsole console;
    Client c = BuiltInClient();
    c.Flow = flow;
    c.Ports = {freePort()};
    c.opener = &chromium;
    c.console = &console;
    c.authorizationTimeout = std::chrono::seconds(60);
    auto r = c.Authenticate({});
    ASSERT_TRUE(r) << "flow " << flow << ": " << r.error().message << "\n"
                   << ferroxtest::slurp(chromium.log());
    EXPECT_TRUE(signin.service.verifyAccessToken(r->AccessToken)) << "flow " << flow;
    EXPECT_EQ(r->Claims["preferred_username"], "sandbox.operator");
    // The implicit flow never fills in a refresh token, so it must be empty for flow 0 and present
    // for flow 1.
    EXPECT_EQ(r->RefreshToken.empty(), flow == 0);
  }
}

TEST_F(BrowserSignInTest, CallbackPageShowsAnErrorAndPostsIt) {
  int port = freePort();
  auto server = CallbackServer::Start({port}, false);
  ASSERT_TRUE(server) << server.error().message;
  ferroxtest::TempDir profile;
  auto args = chromiumArgs(profile.path());
  // This switch makes Chromium print the finished page to standard output, which spawn directs
  // into dom.html, apart from the browser's log.
  args.push_back("--dump-dom");
  args.push_back((*server)->redirectUri() +
                 "#error=access_denied&error_description=User_cancelled");
  std::string dom = profile / "dom.html";
  pid_t pid = spawn(args, dom, profile / "chromium.log");
  ASSERT_GT(pid, 0);
  auto event = (*server)->wait(std::chrono::seconds(60));
  // --dump-dom ends the browser once the page is written out.
  bool ended = false;
  // Polls up to 300 times at 100 ms, about 30 seconds. The variable ended records that waitpid has
  // already reaped the child; its process ID must not be signalled or waited for after that.
  for (int i = 0; i < 300 && !(ended = waitpid(pid, nullptr, WNOHANG) == pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(event.kind, CallbackServer::Event::Failure);
  EXPECT_EQ(event.error.message, "keycloak error: User_cancelled");
  std::string page = ferroxtest::slurp(dom);
  // The page is read after the browser has gone, so the file is complete. The heading carries the
  // error code and the paragraph its description, while the posted event above carries the
  // description alone.
  EXPECT_NE(page.find("<h1 id=\"heading\">Error: access_denied</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p id=\"description\">User_cancelled</p>"), std::string::npos);
}

}  // namespace
}  // namespace ferroxctl::clientauth
