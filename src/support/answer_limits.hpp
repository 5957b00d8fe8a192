#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace ferroxctl {

/// What one answer of an outside peer may cost: its body's size and the time
/// from the start of the request to its last byte. `peer` names the peer in
/// the failure ("the IAM web service").
struct AnswerLimits {
  std::string peer;
  std::size_t maxBody = 0;
  std::chrono::milliseconds deadline{0};
};

/// The body of an answer, collected up to its limit by `write` (a
/// CURLOPT_WRITEFUNCTION with this object as CURLOPT_WRITEDATA): one byte more
/// aborts the transfer instead of growing the text.
struct CappedBody {
  std::string text;
  std::size_t max = 0;
  bool tooLarge = false;
  static size_t write(char* data, size_t size, size_t count, void* self);
};

/// Sets the body cap (a declared length beyond it fails before the body is
/// read) and the overall deadline on `curl`; call it again after curl_easy_reset.
void applyAnswerLimits(CURL* curl, const AnswerLimits& limits);

/// Runs the transfer; on failure gives the reason: a met limit in words
/// naming the peer and the limit (the deadline counts as met when the
/// transfer took that long, whichever phase it was in), else curl's own text.
std::expected<void, std::string> performWithin(CURL* curl, const CappedBody& body,
                                               const AnswerLimits& limits, const char* errorText);

}  // namespace ferroxctl
