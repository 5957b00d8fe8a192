#include "client-auth/http.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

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

TEST(SignInHttp, AnAnswerBeyondItsSizeOrTimeLimitIsRefusedNamingTheLimit) {
  ferroxtest::trustSandboxPki();
  std::mutex mu;
  std::condition_variable cv;
  bool ended = false;
  LoopbackServer server([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/large") return res.set_content(std::string(2000, 'x'), "application/json");
    // The start of an answer, then nothing until the test ends (an event).
    res.set_chunked_content_provider("application/json",
                                     [&](size_t offset, httplib::DataSink& sink) {
                                       if (offset == 0) return sink.write("{", 1);
                                       std::unique_lock lock(mu);
                                       cv.wait(lock, [&] { return ended; });
                                       return false;
                                     });
  });
  // Declared after the server, so the held answer ends before the server does.
  struct Release {
    std::mutex& mu;
    std::condition_variable& cv;
    bool& ended;
    ~Release() {
      {
        std::lock_guard lock(mu);
        ended = true;
      }
      cv.notify_all();
    }
  } release{mu, cv, ended};
  // Only the answer that never ends meets its deadline: the others get one
  // that a busy machine cannot reach, so their outcome never depends on speed.
  const struct {
    std::string path, message;
    std::chrono::milliseconds deadline;
  } cases[] = {
      {"/large", "the answer of the sign-in server is longer than its limit of 1000 bytes",
       std::chrono::minutes(5)},
      {"/endless", "no whole answer from the sign-in server within its limit of 1000 ms",
       std::chrono::seconds(1)},
  };
  for (const auto& c : cases) {
    const std::string url = server.origin() + c.path;
    auto r = sendHttp({.url = url, .maxBody = 1000, .deadline = c.deadline});
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().message, "GET \"" + url + "\": " + c.message);
  }
  setSettings(Settings::builtIn());
}

}  // namespace
}  // namespace ferroxctl::clientauth
