#include "client-auth/http.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "support/settings.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/loopback_server.hpp"

namespace ferroxctl::clientauth {
namespace {

using ferroxtest::LoopbackServer;

// The sign-in client talks only to peers whose certificate chains to a
// trusted root: the sandbox's CA while it is the extra root, never the
// other CA, and not the sandbox's either once the extra root is gone.
TEST(SignInHttp, OnlyPeersSignedByATrustedRootAreSpokenTo) {
  ferroxtest::trustSandboxPki();
  std::atomic<int> trustedReached{0}, foreignReached{0};
  LoopbackServer trusted([&](const httplib::Request&, httplib::Response& res) {
    ++trustedReached;
    res.set_content("ok", "text/plain");
  });
  LoopbackServer foreign([&](const httplib::Request&, httplib::Response&) { ++foreignReached; },
                         LoopbackServer::Scheme::HttpsOtherCa);
  for (int i = 0; i < 2; ++i) {
    auto answered = sendHttp({.url = trusted.origin() + "/token"});
    ASSERT_TRUE(answered) << answered.error().message;
    EXPECT_EQ(answered->status, 200);
    EXPECT_EQ(answered->body, "ok");
    bool answerStarted = true;
    auto refused = sendHttp({.url = foreign.origin() + "/token"}, &answerStarted);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("SSL certificate problem"), std::string::npos)
        << refused.error().message;
    EXPECT_FALSE(answerStarted);
  }
  setSettings(Settings::builtIn());
  EXPECT_FALSE(sendHttp({.url = trusted.origin() + "/token"}));
  EXPECT_EQ(trustedReached, 2);
  EXPECT_EQ(foreignReached, 0);
}

}  // namespace
}  // namespace ferroxctl::clientauth
