#include "client-auth/callback_server.hpp"

#include <gtest/gtest.h>

#include "client-auth/oidc.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;
using namespace testing;

constexpr std::chrono::milliseconds kNoWait{0};

std::unique_ptr<CallbackServer> startServer(bool codeFlow = false) {
  auto server = CallbackServer::Start({freePort()}, codeFlow, "the-state");
  EXPECT_TRUE(server) << server.error().message;
  return server ? std::move(*server) : nullptr;
}

// What a raw HTTP/1.1 client reads back after sending `request` (up to 10 s).
std::string exchangeRaw(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) answer.assign(buf, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

TEST(CallbackServer, APortAnotherSignInListensOnCountsAsTaken) {
  int first = freePort(), second = freePort();
  auto running = CallbackServer::Start({first}, false, "one");
  ASSERT_TRUE(running) << running.error().message;
  auto next = CallbackServer::Start({first, second}, false, "two");
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ((*next)->port(), second);
  auto none = CallbackServer::Start({first}, false, "three");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "listen tcp localhost:" + std::to_string(first) + ": bind: Address already in use");
}

TEST(CallbackServer, TakesOnlyJsonThatItsOwnPagePosts) {
  auto server = startServer();
  ASSERT_TRUE(server);
  std::string page = server->redirectUri();
  std::string ownOrigin = "http://localhost:" + std::to_string(server->port());
  std::string answer =
      R"({"access_token":"a","id_token":"i","expires_in":"300","state":"the-state"})";
  struct Case {
    std::string name, contentType, origin;
    int status;
  } refused[] = {
      // The one kind of cross-origin post a browser sends without asking first.
      {"plain text from another site", "text/plain", "http://attacker.example", 403},
      {"plain text without origin", "text/plain", "", 415},
      {"a form", "application/x-www-form-urlencoded", "", 415},
      {"JSON from another site", "application/json", "http://attacker.example", 403},
      {"JSON from an opaque origin", "application/json", "null", 403},
      {"JSON from another local port", "application/json", "http://localhost:1", 403},
  };
  for (const auto& c : refused) {
    httplib::Headers headers;
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    EXPECT_EQ(postToCallback(page, answer, c.contentType, headers), c.status) << c.name;
  }
  EXPECT_EQ(server->wait(kNoWait).kind, CallbackServer::Event::Timeout) << "nothing was taken";

  EXPECT_EQ(
      postToCallback(page, answer, "application/json; charset=UTF-8", {{"Origin", ownOrigin}}),
      200);
  auto event = server->wait(kNoWait);
  ASSERT_EQ(event.kind, CallbackServer::Event::Implicit);
  EXPECT_EQ(event.result.access_token, "a");
}

TEST(CallbackServer, RefusesAnOversizedBodyBeforeReadingIt) {
  auto server = startServer();
  ASSERT_TRUE(server);
  // 300 MB announced, one byte sent: the answer must come without the rest.
  std::string head =
      "POST /callback HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
      "Content-Length: 314572800\r\n\r\n{";
  EXPECT_EQ(exchangeRaw(server->port(), head).rfind("HTTP/1.1 413", 0), 0u);
  // Nor does a chunked body get read: its first chunk alone announces 1 GiB.
  std::string chunked =
      "POST /callback HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n40000000\r\n{";
  EXPECT_EQ(exchangeRaw(server->port(), chunked).rfind("HTTP/1.1 411", 0), 0u);

  // Just under the limit is still an answer.
  std::string padded = R"({"padding":")" + std::string(CallbackServer::kMaxPayload - 200, 'x') +
                       R"(","access_token":"a","state":"the-state"})";
  ASSERT_LE(padded.size(), CallbackServer::kMaxPayload);
  EXPECT_EQ(postToCallback(server->redirectUri(), padded), 200);
  EXPECT_EQ(server->wait(kNoWait).kind, CallbackServer::Event::Implicit);
  EXPECT_EQ(server->wait(kNoWait).result.access_token, "a");
}

TEST(CallbackServer, ErrorTextsLoseTheirControlCharactersBeforeTheyAreShown) {
  auto server = startServer();
  ASSERT_TRUE(server);
  json body = {{"error", "access_denied"},
               {"error_description", "Denied\x1b]0;pwned\x07\x1b[2J by \xe2\x80\xaeycilop\xc2\x9b"},
               {"state", "the-state"}};
  EXPECT_EQ(postToCallback(server->redirectUri(), body.dump()), 200);
  auto event = server->wait(kNoWait);
  ASSERT_EQ(event.kind, CallbackServer::Event::Failure);
  EXPECT_EQ(event.error.message, "keycloak error: Denied]0;pwned[2J by ycilop");

  struct Case {
    std::string given, shown;
  } cases[] = {
      {"plain text, ümlaut and 日本", "plain text, ümlaut and 日本"},
      {"line\r\nbreak\ttab\x7f", "linebreaktab"},
      {"\xe2\x81\xa6isolated\xe2\x81\xa9 \xe2\x80\x8bzero width stays",
       "isolated \xe2\x80\x8bzero width stays"},
      {"cut at the end \xc2", "cut at the end \xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(shownText(c.given), c.shown) << c.given;
}

TEST(CallbackServer, CodeFlowTakesTheCodeOnlyWithTheSentState) {
  auto server = startServer(true);
  ASSERT_TRUE(server);
  std::string page = server->redirectUri();
  EXPECT_EQ(postToCallback(page + "?code=c1", "{}"), 400);
  EXPECT_EQ(postToCallback(page + "?code=c1&state=other", "{}"), 400);
  EXPECT_EQ(postToCallback(page + "?code=c1&state=the-state", "{}", "text/plain"), 415);
  EXPECT_EQ(server->wait(kNoWait).kind, CallbackServer::Event::Timeout);
  EXPECT_EQ(postToCallback(page + "?code=c1&state=the-state", "{}"), 200);
  auto event = server->wait(kNoWait);
  ASSERT_EQ(event.kind, CallbackServer::Event::Code);
  EXPECT_EQ(event.code, "c1");
}

}  // namespace
}  // namespace ferroxctl::clientauth
