/*
 * Fetches a URL over HTTPS with libcurl and either collects the body or passes it on to the
 * caller's sink. Each get() has one Transfer, which the callbacks fill while curl runs; afterwards
 * get() reads its flags to word the failure and to tell whether a server had answered. An HTTP
 * error status is not a failure here: a 404 comes back as an HttpAnswer with that status.
 */
#include "cliupdater/updater/http_get.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "support/curl_trust.hpp"

namespace ferroxctl::updater {
namespace {

// The limits are borrowed from the caller of get(). Bytes given to the sink count in received too,
// although body stays empty then.
struct Transfer {
  const GetLimits* limits = nullptr;
  std::string body;
  std::size_t received = 0;
  bool answered = false;  // a status line arrived
  bool tooLarge = false;
  bool stopped = false;  // the sink refused more
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // received does not pass maxBody, so the subtraction cannot wrap, whereas a sum could. With a
  // limit of 100 and 90 received, 10 more bytes pass and 11 abort.
  if (n > t.limits->maxBody - t.received) {
    t.tooLarge = true;
    return 0;  // aborts the transfer
  }
  t.received += n;
  if (!t.limits->sink) {
    t.body.append(data, n);
  } else if (!t.limits->sink(std::string_view(data, n))) {
    t.stopped = true;
    return 0;
  }
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  // A redirect is not the answer yet: a failure on the way to its target is
  // still a failure to connect.
  std::string_view line(data, size * count);
  // Curl delivers header lines one at a time and for each response on the way. "HTTP/1.1 302
  // Found" clears the flag, and the target's "HTTP/1.1 200 OK" sets it.
  if (line.starts_with("HTTP/")) {
    auto blank = line.find(' ');
    bool redirect = blank != std::string_view::npos && line.substr(blank + 1).starts_with('3');
    static_cast<Transfer*>(user)->answered = !redirect;
  }
  return size * count;
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

CurlGetter::CurlGetter(std::string extraRootCAFile, Patience patience)
    : extraRootCAFile_(std::move(extraRootCAFile)), patience_(patience) {
  // A static local is initialized once, even with several threads, and here before a getter can
  // create its first handle.
  static CurlGlobal global;
}

std::expected<HttpAnswer, HttpFailure> CurlGetter::get(const std::string& url,
                                                       const GetLimits& limits) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return std::unexpected(
        HttpFailure{false, fmt::format("Get \"{}\": curl could not start", url)});
  Transfer transfer;
  transfer.limits = &limits;
  char errorText[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Both the given URL and the redirect targets are held to https.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(patience_.connect.count() * 1000));
  // A transfer slower than stallBytes per second for stallTime seconds is given up, so a long
  // download may go on as long as it keeps moving.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, patience_.stallBytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(patience_.stallTime.count()));
  // Zero or less sets no overall limit. Curl also reads 0 as no limit, so a positive value is kept
  // at 1 ms or more.
  if (limits.timeLimit.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(1L, long(limits.timeLimit.count())));
  // A declared length beyond the limit fails before the body is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBody));
  // An answer without a declared length gets past the size option, so onBody counts the bytes as
  // well.
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  trustProcessRoots(c, extraRootCAFile_);
  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    // The buffer stays empty when curl has no details to give; the general text for the code then
    // steps in.
    std::string why = *errorText ? errorText : curl_easy_strerror(code);
    // When a callback stops the transfer, curl reports just a write error, so the flags supply the
    // real reason.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
      why = fmt::format("the answer is longer than {} bytes", limits.maxBody);
    else if (transfer.stopped)
      why = "the answer could not be kept";
    // The declared length came from a server's headers, so this counts as answered whatever
    // onHeader recorded last.
    if (code == CURLE_FILESIZE_EXCEEDED) transfer.answered = true;
    return std::unexpected(HttpFailure{transfer.answered, fmt::format("Get \"{}\": {}", url, why)});
  }
  HttpAnswer answer;
  // After redirects this is the status of the last response.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace ferroxctl::updater
