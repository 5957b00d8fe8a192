// The head of a request to the sign-in's local server, as any local program
// can send it: it either reads or fails, and a head that reads holds no byte
// that could end a line or a field early, and reads the same when written
// again from what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client-auth/http_request_head.hpp"

namespace {

using ferroxctl::clientauth::HttpRequestHead;

std::string written(const HttpRequestHead& head) {
  std::string out = head.method + " " + head.target + " " + head.version + "\r\n";
  for (const auto& [name, value] : head.fields) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

bool holdsLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view received(reinterpret_cast<const char*>(data), size);
  auto length = ferroxctl::clientauth::headLength(received);
  if (!length) return 0;
  if (*length > size || received.substr(*length - 4, 4) != "\r\n\r\n") __builtin_trap();
  auto head = ferroxctl::clientauth::parseRequestHead(received.substr(0, *length));
  if (!head) return 0;
  if (head->method.empty() || head->target.empty() || head->target[0] != '/') __builtin_trap();
  if (holdsLineEnd(head->method + head->target + head->version)) __builtin_trap();
  for (const auto& [name, value] : head->fields) {
    if (name.empty() || holdsLineEnd(name) || holdsLineEnd(value)) __builtin_trap();
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t'))
      __builtin_trap();
  }
  auto again = ferroxctl::clientauth::parseRequestHead(written(*head));
  if (!again || written(*again) != written(*head) || again->contentLength != head->contentLength)
    __builtin_trap();
  return 0;
}
