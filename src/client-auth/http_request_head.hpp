#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/error.hpp"

// The head of an HTTP/1.x request as the sign-in's local server reads it:
// strict, since only a browser on this machine has reason to talk to it, and
// anything unusual is refused rather than guessed at.

namespace ferroxctl::clientauth {

struct HttpRequestHead {
  std::string method;   // a token, e.g. "POST"
  std::string target;   // origin form: "/callback?…"
  std::string version;  // "HTTP/1.0" or "HTTP/1.1"
  /// The header fields in arrival order, names as sent, values without the
  /// blanks around them.
  std::vector<std::pair<std::string, std::string>> fields;
  /// The declared Content-Length (at most one field, digits only); values
  /// beyond 64 bits read as UINT64_MAX.
  std::optional<uint64_t> contentLength;

  /// The value of the first field named `name` (in any letter case), or
  /// nullptr.
  const std::string* field(std::string_view name) const;
  /// The target without its query.
  std::string_view path() const;
};

/// The length of the head at the start of `received` (request line, fields
/// and the empty line, each ending CRLF), or nullopt while its empty line has
/// not arrived.
std::optional<size_t> headLength(std::string_view received);

/// Reads a complete head as `headLength` delimits it. Errors name what is
/// malformed: the request line, a field, a Content-Length that is not
/// digits or is given twice, a folded field line.
Result<HttpRequestHead> parseRequestHead(std::string_view head);

}  // namespace ferroxctl::clientauth
