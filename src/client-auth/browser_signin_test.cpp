// Sign-in through a real browser: headless Chromium plays the operator's
// browser against the sandbox sign-in server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "client-auth/callback_server.hpp"
#include "client-auth/client.hpp"
#include "support/console.hpp"
#include "testing/chromium.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxctl::clientauth {
namespace {

using namespace testing;

using ferroxtest::kChromium;

// Opens the sign-in address in a headless Chromium of its own, ended with the test.
class ChromiumOpener : public Opener {
 public:
  Result<void> open(const std::string& url) override {
    auto args = chromiumArgs(profile_.path());
    args.push_back(url);
    pid_ = spawnLogged(args, log(), log());
    if (pid_ < 0) return fail("cannot start {}", kChromium);
    return {};
  }
  ~ChromiumOpener() override { endProcess(pid_); }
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
  for (int flow : {0, 1}) {
    ScopedHome fresh;
    ChromiumOpener chromium;
    StringConsole console;
    Client c = testClient(flow, chromium, console, std::chrono::seconds(60));
    auto r = c.Authenticate({});
    ASSERT_TRUE(r) << "flow " << flow << ": " << r.error().message << "\n"
                   << ferroxtest::slurp(chromium.log());
    EXPECT_TRUE(signin.service.verifyAccessToken(r->AccessToken)) << "flow " << flow;
    EXPECT_EQ(r->Claims["preferred_username"], "sandbox.operator");
    EXPECT_EQ(r->RefreshToken.empty(), flow == 0);
  }
}

TEST_F(BrowserSignInTest, CallbackPageShowsAnErrorAndPostsIt) {
  int port = freePort();
  auto server = CallbackServer::Start({port}, false, "s1");
  ASSERT_TRUE(server) << server.error().message;
  ferroxtest::TempDir profile;
  auto args = chromiumArgs(profile.path());
  args.push_back("--dump-dom");
  args.push_back((*server)->redirectUri() +
                 "#error=access_denied&error_description=User_cancelled&state=s1");
  std::string dom = profile / "dom.html";
  pid_t pid = spawnLogged(args, dom, profile / "chromium.log");
  ASSERT_GT(pid, 0);
  auto event = (*server)->wait(std::chrono::seconds(60));
  // --dump-dom ends the browser once the page is written out.
  bool ended = false;
  for (int i = 0; i < 300 && !(ended = waitpid(pid, nullptr, WNOHANG) == pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(event.kind, CallbackServer::Event::Failure);
  EXPECT_EQ(event.error.message, "keycloak error: User_cancelled");
  std::string page = ferroxtest::slurp(dom);
  EXPECT_NE(page.find("<h1 id=\"heading\">Error: access_denied</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p id=\"description\">User_cancelled</p>"), std::string::npos);
}

}  // namespace
}  // namespace ferroxctl::clientauth
