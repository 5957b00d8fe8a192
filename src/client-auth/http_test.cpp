#include "client-auth/http.hpp"

#include <gtest/gtest.h>

#include "support/settings.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"
#include "testing/tls_server.hpp"

namespace ferroxctl::clientauth {
namespace {

// The sign-in client talks only to peers whose certificate chains to a
// trusted root: the sandbox's CA while it is the extra root, never the
// other CA, and not the sandbox's either once the extra root is gone.
TEST(SignInHttp, OnlyPeersSignedByATrustedRootAreSpokenTo) {
  auto ctx = ferroxtest::trustSandboxPki();
  const std::string pki = ctx.stateDir + "/pki";
  ferroxtest::TlsServer trusted(ctx.serverCertFile, ctx.serverKeyFile);
  ferroxtest::TlsServer foreign(pki + "/other-server.pem", pki + "/other-server.key");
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
  auto withoutSandboxRoot = sendHttp({.url = trusted.origin() + "/token"});
  EXPECT_FALSE(withoutSandboxRoot);
  EXPECT_EQ(trusted.requests(), 2);
  EXPECT_EQ(foreign.requests(), 0);
}

}  // namespace
}  // namespace ferroxctl::clientauth
