/*
 * Tests the callback server from the outside, through real loopback connections. Well-formed posts
 * go through postToCallback(), while RawClient sends exact bytes for malformed, stalled or
 * half-closed requests. Tests that refuse input then poll wait() to show that nothing was stored,
 * and some go on to send a good answer to the same server, which shows that it was still waiting.
 * The state "the-state" given to Start() has to come back in an answer for it to be taken.
 */
#include "client-auth/callback_server.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "client-auth/oidc.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;
using namespace testing;

// Polling without waiting is enough after a post: onPost() stores the event before its status is
// returned, so a client that has read the 200 finds the event there.
constexpr std::chrono::milliseconds kNoWait{0};

// The ASSERT macros work only in functions returning void, so a failed start is recorded with
// EXPECT and reported as a null pointer, which callers have to check.
std::unique_ptr<CallbackServer> startServer(bool codeFlow = false) {
  auto server = CallbackServer::Start({freePort()}, codeFlow, "the-state");
  EXPECT_TRUE(server) << server.error().message;
  return server ? std::move(*server) : nullptr;
}

// One connection of a raw client that may stall, dribble or stop half way.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Only a guard against a hanging test: every read below ends on an event.
    timeval limit{10, 0};
    // With this option a recv() that gets nothing for ten seconds fails with EAGAIN or
    // EWOULDBLOCK, which readToEnd() tells apart from a closed connection.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { close(fd_); }
  // The server may close its end while a test is still sending. MSG_NOSIGNAL turns that into a
  // failed call, where the default SIGPIPE would end the whole test program. A short write counts
  // as a failure too.
  bool send(const std::string& data) {
    return connected_ &&
           ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // Closes just the sending half: the server sees the end of the input, while its answer can still
  // be read.
  void stopSending() { shutdown(fd_, SHUT_WR); }
  // Everything the server sends until it closes the connection; the guard
  // running out instead is a failure, so that "" means closed, not silent.
  std::string readToEnd() {
    std::string answer;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd_, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    // Other errors, such as a reset by a server that closes with unread input, count as closed,
    // and what arrived before them is returned.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      ADD_FAILURE() << "the server kept the connection open";
    return answer;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// What a raw HTTP/1.1 client reads back after sending `request`.
std::string exchangeRaw(int port, const std::string& request) {
  RawClient client(port);
  // A request that could not be sent gives "", which no check for a status line will match.
  return client.send(request) ? client.readToEnd() : "";
}

TEST(CallbackServer, APortAnotherSignInListensOnCountsAsTaken) {
  int first = freePort(), second = freePort();
  // `running` has to stay in scope to the end of the test, as its destructor would free the port
  // that the later starts must find taken.
  auto running = CallbackServer::Start({first}, false, "one");
  ASSERT_TRUE(running) << running.error().message;
  auto next = CallbackServer::Start({first, second}, false, "two");
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ((*next)->port(), second);
  // With no other port to fall back to, the start fails, and its message is that of the last port
  // tried.
  auto none = CallbackServer::Start({first}, false, "three");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "listen tcp localhost:" + std::to_string(first) + ": bind: Address already in use");
}

// The refused posts carry the same valid answer as the accepted one, so the origin and the content
// type alone make the difference.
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
  // The server keeps just the first event, so a refused post that slipped through would show up
  // here instead of the timeout.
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
  // rfind() with position 0 can match only at the start, so this checks the prefix without
  // searching the rest of the answer. The announced 314572800 bytes are far above the limit of
  // 262144.
  EXPECT_EQ(exchangeRaw(server->port(), head).rfind("HTTP/1.1 413", 0), 0u);
  // Nor does a chunked body get read: its first chunk alone announces 1 GiB.
  std::string chunked =
      "POST /callback HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n40000000\r\n{";
  EXPECT_EQ(exchangeRaw(server->port(), chunked).rfind("HTTP/1.1 411", 0), 0u);

  // Just under the limit is still an answer.
  std::string padded = R"({"padding":")" + std::string(CallbackServer::kMaxPayload - 200, 'x') +
                       R"(","access_token":"a","state":"the-state"})";
  // The padding is 262144 - 200 = 261944 characters and the JSON around it 53, which makes 261997
  // bytes, 147 below the limit. Lengthening the other fields by more than that would turn this
  // into a refused body.
  ASSERT_LE(padded.size(), CallbackServer::kMaxPayload);
  EXPECT_EQ(postToCallback(server->redirectUri(), padded), 200);
  EXPECT_EQ(server->wait(kNoWait).kind, CallbackServer::Event::Implicit);
  EXPECT_EQ(server->wait(kNoWait).result.access_token, "a");
}

TEST(CallbackServer, AnswersMalformedAndHostileRequestsAndTakesNothingFromThem) {
  auto server = startServer();
  ASSERT_TRUE(server);
  const std::string post =
      "POST /callback HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n";
  // `stopSending` half-closes the connection after the request, for cases where the server would
  // otherwise wait for more input. `answerStart` is compared as a prefix; an empty one matches any
  // answer, so that case rests on the connection being closed and on nothing being taken.
  struct Case {
    std::string name, request;
    bool stopSending;
    std::string answerStart;
  } cases[] = {
      {"no request line", "\r\n\r\n", false, "HTTP/1.1 400 Bad Request\r\n"},
      {"not HTTP", "hello there\r\n\r\n", false, "HTTP/1.1 400 Bad Request\r\n"},
      {"another version", "GET /callback HTTP/2.0\r\n\r\n", false, "HTTP/1.1 400 "},
      {"a head cut short", "GET /callback HTTP/1.1\r\nHost: local", true, "HTTP/1.1 400 "},
      {"a huge field", "GET /callback HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
       false, "HTTP/1.1 431 "},
      {"a head without end", "GET /callback HTTP/1.1\r\n" + std::string(20000, 'a'), false,
       "HTTP/1.1 431 "},
      {"many fields",
       "GET /callback HTTP/1.1\r\n" +
           [] {
             std::string fields;
             // The 2000 fields have 8 to 11 bytes each, 20890 together, so no single one is large;
             // it is the head as a whole that has to be refused.
             for (int i = 0; i < 2000; ++i) fields += "X-" + std::to_string(i) + ": 1\r\n";
             return fields;
           }() +
           "\r\n",
       false, "HTTP/1.1 431 "},
      {"a folded field", "GET /callback HTTP/1.1\r\nX: a\r\n b\r\n\r\n", false, "HTTP/1.1 400 "},
      {"bad Content-Length", post + "Content-Length: 12abc\r\n\r\n{}", false, "HTTP/1.1 400 "},
      {"negative Content-Length", post + "Content-Length: -1\r\n\r\n{}", false, "HTTP/1.1 400 "},
      {"two Content-Lengths", post + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}", false,
       "HTTP/1.1 400 "},
      {"Content-Length beyond 64 bits", post + "Content-Length: 99999999999999999999999\r\n\r\n",
       false, "HTTP/1.1 413 "},
      {"chunked with a length", post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n",
       false, "HTTP/1.1 411 "},
      {"a body cut short", post + "Content-Length: 40\r\n\r\n{\"state\":", true, ""},
      {"an unknown expectation", post + "Content-Length: 2\r\nExpect: magic\r\n\r\n{}", false,
       "HTTP/1.1 417 "},
      {"a body asked to wait for", post + "Content-Length: 2\r\nExpect: 100-continue\r\n\r\n", true,
       "HTTP/1.1 100 Continue\r\n\r\n"},
      {"another path", "GET /other HTTP/1.1\r\n\r\n", false, "HTTP/1.1 404 "},
      {"another method", "TRACE /callback HTTP/1.1\r\n\r\n", false, "HTTP/1.1 404 "},
  };
  for (const auto& c : cases) {
    RawClient client(server->port());
    ASSERT_TRUE(client.send(c.request)) << c.name;
    if (c.stopSending) client.stopSending();
    std::string answer = client.readToEnd();
    EXPECT_EQ(answer.substr(0, c.answerStart.size()), c.answerStart) << c.name << ": " << answer;
    // The interim 100 answer has no Connection field of its own, so the check is left out there,
    // as it is for the case that expects no particular answer.
    if (!c.answerStart.empty() && c.answerStart.find(" 100 ") == std::string::npos) {
      EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << c.name;
    }
  }
  // One server went through all the cases above, so this also shows that none of them stopped it
  // or left an event behind.
  EXPECT_EQ(server->wait(kNoWait).kind, CallbackServer::Event::Timeout) << "nothing was taken";

  // The page itself: its headers, and without its body for HEAD.
  RawClient get(server->port());
  ASSERT_TRUE(get.send("GET /callback HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  std::string page = get.readToEnd();
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page;
  for (const char* field :
       {"\r\nCache-Control: no-store\r\n", "\r\nContent-Type: text/html; charset=utf-8\r\n",
        "\r\nContent-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
        "style-src 'unsafe-inline'; connect-src 'self'\r\n"})
    EXPECT_NE(page.find(field), std::string::npos) << field;
  // Including the blank line in the comparison shows that the page starts right after the head and
  // is sent complete, with nothing behind it.
  EXPECT_TRUE(page.ends_with(std::string("\r\n\r\n") + kCallbackPage));
  RawClient head(server->port());
  ASSERT_TRUE(head.send("HEAD /callback HTTP/1.1\r\n\r\n"));
  std::string headAnswer = head.readToEnd();
  // The + 4 keeps the "\r\n\r\n" that ends the head, so HEAD must give the same fields as GET,
  // byte for byte, and then stop.
  EXPECT_EQ(headAnswer, page.substr(0, page.find("\r\n\r\n") + 4));
}

TEST(CallbackServer, IdleAndDribblingConnectionsHoldUpNeitherTheBrowserNorTheStop) {
  LoopbackHttpLimits limits;
  // Two stalled connections leave one place for the post below. Once that is done, `third` takes
  // the place, and `page` then needs `silent`, the oldest, to be closed.
  limits.connections = 3;
  // Beyond the client's guard: only the limit or the stop closes these.
  limits.deadline = std::chrono::minutes(1);
  auto started = CallbackServer::Start({freePort()}, false, "the-state", limits);
  ASSERT_TRUE(started) << started.error().message;
  auto& server = *started;
  RawClient silent(server->port());
  RawClient dribbling(server->port());
  ASSERT_TRUE(dribbling.send("POST /callback HTTP/1.1\r\nContent-Le"));
  std::string answer = R"({"access_token":"a","state":"the-state"})";
  EXPECT_EQ(postToCallback(server->redirectUri(), answer), 200);
  ASSERT_EQ(server->wait(kNoWait).kind, CallbackServer::Event::Implicit);

  // At the limit a new connection closes the oldest, so holding connections
  // open cannot keep the browser out either.
  RawClient third(server->port());
  ASSERT_TRUE(third.send("GET /callback HTTP/1.1\r\n"));
  RawClient page(server->port());
  ASSERT_TRUE(page.send("GET /callback HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(page.readToEnd().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(silent.readToEnd(), "") << "closed to make room";

  // Connections are still open here with a deadline of a minute, so a stop that waited for them
  // would hang. No error means the server thread ended in the ordinary way.
  EXPECT_EQ(server->stop(), std::nullopt);
  EXPECT_EQ(dribbling.readToEnd(), "") << "closed by the stop";
}

TEST(CallbackServer, AConnectionPastItsDeadlineIsClosedUnanswered) {
  LoopbackHttpLimits limits;
  // With no time allowed a connection is already late when it is accepted, so the test needs no
  // sleeping.
  limits.deadline = std::chrono::milliseconds(0);
  auto started = CallbackServer::Start({freePort()}, false, "the-state", limits);
  ASSERT_TRUE(started) << started.error().message;
  RawClient silent((*started)->port());
  EXPECT_EQ(silent.readToEnd(), "");
  RawClient dribbling((*started)->port());
  // The result is ignored because the server may have closed the connection before the bytes are
  // sent; either way the reading must end with nothing.
  dribbling.send("GET /callback HTTP/1.1\r\n");
  EXPECT_EQ(dribbling.readToEnd(), "");
}

TEST(CallbackServer, ErrorTextsLoseTheirControlCharactersBeforeTheyAreShown) {
  auto server = startServer();
  ASSERT_TRUE(server);
  // The text mixes terminal escapes (0x1b, 0x07), the right-to-left override U+202E and the
  // control character U+009B, the latter two as UTF-8. Just these characters go; the printable
  // rest of an escape stays, which is why "]0;pwned" and "[2J" are still in the expected message.
  json body = {{"error", "access_denied"},
               {"error_description", "Denied\x1b]0;pwned\x07\x1b[2J by \xe2\x80\xaeycilop\xc2\x9b"},
               {"state", "the-state"}};
  EXPECT_EQ(postToCallback(server->redirectUri(), body.dump()), 200);
  auto event = server->wait(kNoWait);
  ASSERT_EQ(event.kind, CallbackServer::Event::Failure);
  EXPECT_EQ(event.error.message, "keycloak error: Denied]0;pwned[2J by ycilop");

  // These go to shownText() directly, since dump() throws on invalid UTF-8 and the last text ends
  // in a lone lead byte. U+2066 and U+2069 around "isolated" are removed, while the zero width
  // space U+200B is kept.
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

// The body is "{}" throughout because this flow takes nothing from it; it is there to pass as
// JSON. What varies is the query of the page's address, which the server reads from the Referer.
TEST(CallbackServer, CodeFlowTakesTheCodeOnlyWithTheSentState) {
  auto server = startServer(true);
  ASSERT_TRUE(server);
  std::string page = server->redirectUri();
  EXPECT_EQ(postToCallback(page + "?code=c1", "{}"), 400);
  EXPECT_EQ(postToCallback(page + "?code=c1&state=other", "{}"), 400);
  // Code and state are right here, so the refusal can come only from the content type, which is
  // checked in this flow too.
  EXPECT_EQ(postToCallback(page + "?code=c1&state=the-state", "{}", "text/plain"), 415);
  // After three refusals the server must still be waiting, so that the next post, with the right
  // state, is the first event.
  EXPECT_EQ(server->wait(kNoWait).kind, CallbackServer::Event::Timeout);
  EXPECT_EQ(postToCallback(page + "?code=c1&state=the-state", "{}"), 200);
  auto event = server->wait(kNoWait);
  ASSERT_EQ(event.kind, CallbackServer::Event::Code);
  EXPECT_EQ(event.code, "c1");
}

}  // namespace
}  // namespace ferroxctl::clientauth
