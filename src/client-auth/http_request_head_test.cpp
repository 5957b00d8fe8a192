/*
 * Feeds literal request heads to `headLength` and `parseRequestHead` and compares the outcome with
 * fixed values. The first test follows well-formed heads through both functions, the second covers
 * only where a head ends, and the third pins the exact error message for each kind of malformed
 * head. No socket or server takes part, so a failure here points at the parsing itself.
 */
#include "client-auth/http_request_head.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ferroxctl::clientauth {
namespace {

using namespace std::string_literals;

TEST(HttpRequestHead, ReadsTheRequestLineAndFieldsOfAWholeHead) {
  std::string head =
      "POST /callback?code=c HTTP/1.1\r\nHost: localhost:1\r\ncontent-length:  12 \r\n"
      "Referer:\thttp://localhost:1/callback?state=s&x\r\nEmpty:\r\nOrigin: a\r\nOrigin: b\r\n\r\n";
  // The JSON after the empty line must not count towards the length; that is how a caller finds
  // where the body starts.
  ASSERT_EQ(headLength(head + "{\"a\":\"b\"}"), head.size());
  auto parsed = parseRequestHead(head);
  // An assertion, not an expectation: the lines below dereference the result, which holds no head
  // after an error.
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->method, "POST");
  EXPECT_EQ(parsed->target, "/callback?code=c");
  EXPECT_EQ(parsed->path(), "/callback");
  EXPECT_EQ(parsed->version, "HTTP/1.1");
  // Sent as "content-length:  12 " in lower case with blanks on both sides, so this covers the
  // name matching and the trimming as well as the number.
  EXPECT_EQ(parsed->contentLength, 12u);
  // Both Origin fields count and the one with no value does too: repeated names are kept as
  // separate entries, not merged.
  ASSERT_EQ(parsed->fields.size(), 6u);
  EXPECT_EQ(*parsed->field("CONTENT-LENGTH"), "12");
  EXPECT_EQ(*parsed->field("referer"), "http://localhost:1/callback?state=s&x");
  EXPECT_EQ(*parsed->field("Empty"), "");
  EXPECT_EQ(*parsed->field("Origin"), "a") << "the first of two";
  EXPECT_EQ(parsed->field("Cookie"), nullptr);

  auto bare = parseRequestHead("GET / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_TRUE(bare->fields.empty());
  EXPECT_FALSE(bare->contentLength);
  // Too many digits for 64 bits is no error but the largest value, so a caller's comparison with
  // its size limit still refuses the body instead of seeing a small wrapped number.
  EXPECT_EQ(parseRequestHead("GET / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n")
                ->contentLength,
            std::numeric_limits<uint64_t>::max());
}

// Only CRLF CRLF ends a head; a last CR without its LF, or bare LFs, leave it unfinished. The
// request line has 14 characters and the two CRLFs add 4, hence 18, and a second empty line
// further on belongs to the body.
TEST(HttpRequestHead, AHeadEndsOnlyAtItsEmptyLine) {
  struct Case {
    std::string received;
    std::optional<size_t> length;
  } cases[] = {
      {"", std::nullopt},
      {"GET / HTTP/1.1\r\n", std::nullopt},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", std::nullopt},
      {"GET / HTTP/1.1\n\n", std::nullopt},
      {"GET / HTTP/1.1\r\n\r\n", 18},
      {"GET / HTTP/1.1\r\n\r\nbody\r\n\r\n", 18},
  };
  for (const auto& c : cases) EXPECT_EQ(headLength(c.received), c.length) << c.received;
}

// Every message is compared whole, so rewording an error in the parser means changing this table.
// The NUL case needs the `s` suffix: as a plain literal the head would be cut at the NUL and fail
// for another reason. Two lengths are refused even when they agree.
TEST(HttpRequestHead, RefusesWhatIsNotAPlainHttp1Head) {
  struct Case {
    std::string name, head, error;
  } cases[] = {
      {"no request line", "\r\n\r\n", "malformed request line"},
      {"a blank line first", "\r\nGET / HTTP/1.1\r\n\r\n", "malformed request line"},
      {"one word", "hello\r\n\r\n", "malformed request line"},
      {"no version", "GET /callback\r\n\r\n", "malformed request line"},
      {"two blanks", "GET  /callback HTTP/1.1\r\n\r\n", "malformed request line"},
      {"a fourth part", "GET /callback HTTP/1.1 x\r\n\r\n", "malformed request line"},
      {"another version", "GET /callback HTTP/2.0\r\n\r\n", "malformed request line"},
      {"lower-case version", "GET /callback http/1.1\r\n\r\n", "malformed request line"},
      {"absolute target", "GET http://localhost/ HTTP/1.1\r\n\r\n", "malformed request line"},
      {"control in target", "GET /a\x01 HTTP/1.1\r\n\r\n", "malformed request line"},
      {"method not a token", "G(T / HTTP/1.1\r\n\r\n", "malformed request line"},
      {"field without colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", "malformed header field"},
      {"blank before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", "malformed header field"},
      {"empty field name", "GET / HTTP/1.1\r\n: a\r\n\r\n", "malformed header field"},
      {"bare CR in value", "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", "malformed header field"},
      {"bare LF in value", "GET / HTTP/1.1\r\nA: b\nC: d\r\n\r\n", "malformed header field"},
      {"NUL in value", "GET / HTTP/1.1\r\nA: b\0c\r\n\r\n"s, "malformed header field"},
      {"folded line", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", "folded header field"},
      {"length not digits", "POST / HTTP/1.1\r\nContent-Length: 1a\r\n\r\n",
       "malformed Content-Length"},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
       "malformed Content-Length"},
      {"signed length", "POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\n",
       "malformed Content-Length"},
      {"empty length", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", "malformed Content-Length"},
      {"a list as length", "POST / HTTP/1.1\r\nContent-Length: 1, 1\r\n\r\n",
       "malformed Content-Length"},
      {"two lengths, equal", "POST / HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\n",
       "Content-Length given twice"},
      {"not cut at its end", "GET / HTTP/1.1\r\n\r\nmore", "incomplete request head"},
  };
  for (const auto& c : cases) {
    auto parsed = parseRequestHead(c.head);
    // The case name is printed because several cases share one message, which alone would not tell
    // them apart.
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().message, c.error) << c.name;
  }
}

}  // namespace
}  // namespace ferroxctl::clientauth
