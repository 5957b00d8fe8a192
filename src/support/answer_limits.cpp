/*
 * Bounds one curl transfer in size and time and turns a breach into a message. The options on the
 * handle let curl stop by itself, and the write callback stops a body that outgrows its cap
 * without having declared its length. Both the callback and the limits must be set on the handle
 * before the transfer runs, as performWithin sets neither.
 */
#include "support/answer_limits.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ferroxctl {

size_t CappedBody::write(char* data, size_t size, size_t count, void* self) {
  auto& body = *static_cast<CappedBody*>(self);
  const size_t n = size * count;
  // Comparing with the room left avoids an overflowing sum, and cannot wrap while text is within
  // max. With max 10 and 8 bytes held, 2 more fit and 3 do not.
  if (n > body.max - body.text.size()) {
    body.tooLarge = true;
    return 0;  // aborts the transfer
  }
  body.text.append(data, n);
  return n;
}

void applyAnswerLimits(CURL* curl, const AnswerLimits& limits) {
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBody));
  // curl takes a timeout of 0 as no timeout at all, so a zero or negative deadline becomes 1 ms.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   std::max(1L, static_cast<long>(limits.deadline.count())));
}

std::expected<void, std::string> performWithin(CURL* curl, const CappedBody& body,
                                               const AnswerLimits& limits, const char* errorText) {
  const auto start = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) return {};
  // curl reports the callback's refusal as a plain write error; only the flag tells it from
  // others.
  if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(fmt::format("the answer of {} is longer than its limit of {} bytes",
                                       limits.peer, limits.maxBody));
  // curl counts whole milliseconds on a clock of its own, so its deadline can
  // come a hair before ours does.
  constexpr auto kClockSlack = std::chrono::milliseconds(10);
  if (code == CURLE_OPERATION_TIMEDOUT &&
      std::chrono::steady_clock::now() - start + kClockSlack >= limits.deadline)
    return std::unexpected(fmt::format("no whole answer from {} within its limit of {} ms",
                                       limits.peer, limits.deadline.count()));
  // errorText must not be null; when it is empty, curl's general text for the code stands in.
  return std::unexpected(std::string(*errorText ? errorText : curl_easy_strerror(code)));
}

}  // namespace ferroxctl
