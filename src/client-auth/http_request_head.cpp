/*
 * Parses the head of an HTTP/1.x request strictly, refusing a malformed line instead of repairing
 * it. headLength finds where the head ends in the bytes received so far, and parseRequestHead
 * takes exactly that many bytes, reads the request line and then one field per line. The first bad
 * line ends the parse with its error.
 */
#include "client-auth/http_request_head.hpp"

#include <limits>

#include "support/text.hpp"

namespace ferroxctl::clientauth {
namespace {

constexpr std::string_view kCrlf = "\r\n";

// RFC 9110's tchar: the characters of methods and field names.
bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 maps 'A' to 'a', so one range covers both cases; bytes above 0x7f keep their
  // high bit and fall outside it.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!isTokenChar(c)) return false;
  return true;
}

// An origin-form target: "/" and then visible ASCII only.
bool isOriginForm(std::string_view s) {
  if (s.empty() || s.front() != '/') return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// A field value may hold tabs, visible ASCII and any byte above 0x7f.
bool isFieldValue(std::string_view s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

Result<void> parseRequestLine(std::string_view line, HttpRequestHead& head) {
  auto first = line.find(' ');
  // Without this test, first + 1 would wrap round to 0 and the search would start over.
  auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return fail("malformed request line");
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  // Everything after the second space belongs to the version, so "GET /a b HTTP/1.1" is refused
  // because "b HTTP/1.1" is no known version.
  std::string_view version = line.substr(second + 1);
  if (!isToken(method) || !isOriginForm(target) || (version != "HTTP/1.1" && version != "HTTP/1.0"))
    return fail("malformed request line");
  head.method = method;
  head.target = target;
  head.version = version;
  return {};
}

Result<uint64_t> parseContentLength(std::string_view value) {
  if (value.empty()) return fail("malformed Content-Length");
  uint64_t n = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : value) {
    if (c < '0' || c > '9') return fail("malformed Content-Length");
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Stops at the largest value instead of wrapping: 18446744073709551615 is still exact, and
    // 18446744073709551616 gives the same maximum. A wrapped length would look small and pass a
    // size limit.
    n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
  }
  return n;
}

Result<void> parseField(std::string_view line, HttpRequestHead& head) {
  if (line.empty()) return fail("malformed header field");
  if (line.front() == ' ' || line.front() == '\t') return fail("folded header field");
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return fail("malformed header field");
  std::string_view name = line.substr(0, colon);
  std::string_view value = trimBlanks(line.substr(colon + 1));
  // The name is not trimmed, so a blank before the colon is refused, while an empty value is
  // allowed.
  if (!isToken(name) || !isFieldValue(value)) return fail("malformed header field");
  if (equalsIgnoringCase(name, "Content-Length")) {
    if (head.contentLength) return fail("Content-Length given twice");
    auto length = parseContentLength(value);
    if (!length) return std::unexpected(length.error());
    head.contentLength = *length;
  }
  head.fields.emplace_back(name, value);
  return {};
}

}  // namespace

// Returns the first match, or null if there is none. The pointer refers into fields and is valid
// only while that list is unchanged.
const std::string* HttpRequestHead::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (equalsIgnoringCase(n, name)) return &v;
  return nullptr;
}

std::string_view HttpRequestHead::path() const {
  return std::string_view(target).substr(0, target.find('?'));
}

std::optional<size_t> headLength(std::string_view received) {
  auto end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  return end + 4;
}

Result<HttpRequestHead> parseRequestHead(std::string_view head) {
  // Bytes after the blank line are refused too, so the caller must cut the body off first.
  if (headLength(head) != head.size()) return fail("incomplete request head");
  // Drops the last line's end and the blank line, leaving line ends only between lines. A head
  // without fields then has none, and the loop below is skipped.
  head.remove_suffix(2 * kCrlf.size());
  HttpRequestHead out;
  auto lineEnd = head.find(kCrlf);
  auto requestLine = parseRequestLine(head.substr(0, lineEnd), out);
  if (!requestLine) return std::unexpected(requestLine.error());
  while (lineEnd != std::string_view::npos) {
    head.remove_prefix(lineEnd + kCrlf.size());
    lineEnd = head.find(kCrlf);
    auto field = parseField(head.substr(0, lineEnd), out);
    if (!field) return std::unexpected(field.error());
  }
  return out;
}

}  // namespace ferroxctl::clientauth
