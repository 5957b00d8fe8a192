/*
 * Performs one HTTP exchange through libcurl and encodes form bodies. sendHttp sets up a new
 * handle for each call, lets callbacks collect the headers and the body, and turns the outcome
 * into a reply or an error, logging the call either way. An HTTP error status still counts as a
 * reply, so callers must check it themselves.
 */
#include "client-auth/http.hpp"

#include <curl/curl.h>

#include <memory>

#include "support/answer_limits.hpp"
#include "support/curl_trust.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace ferroxctl::clientauth {
namespace {

// libcurl passes one line per call and aborts the transfer unless the full byte count is returned.
// "Content-Type: a/b\r\n" is stored as "a/b" under "content-type"; the status line has no colon
// and is skipped.
size_t collectHeader(char* data, size_t size, size_t count, void* target) {
  std::string_view line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name = lowerAscii(line.substr(0, colon));
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    (*static_cast<std::map<std::string, std::string>*>(target))[name] = std::string(value);
  }
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<HttpReply> sendHttp(const HttpRequest& request, bool* answerStarted) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  std::unique_ptr<CURL, CurlDeleter> curl(initialised ? curl_easy_init() : nullptr);
  if (!curl) return fail("{} {}: cannot create HTTP client", request.method, request.url);
  CURL* c = curl.get();
  HttpReply reply;
  const AnswerLimits limits{"the sign-in server", request.maxBody, request.deadline};
  CappedBody body{.max = request.maxBody};
  char error[CURL_ERROR_SIZE] = "";
  // Declared at this level because libcurl keeps only the pointer: the list must outlive the
  // transfer.
  std::unique_ptr<curl_slist, SlistDeleter> headers;

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // This sets only the method word, so a request with a body must name POST itself or it goes out
  // as GET.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CappedBody::write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  applyAnswerLimits(c, limits);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.headers);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, request.allowPlainHttp ? "http,https" : "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  trustProcessRoots(c, settings().extraRootCAFile);
  if (!request.contentType.empty()) {
    headers.reset(curl_slist_append(nullptr, ("Content-Type: " + request.contentType).c_str()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
    // With an explicit size the body may contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  if (request.basicAuth) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERNAME, request.username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  }
  std::string_view path = request.url;
  if (auto scheme = path.find("://"); scheme != std::string_view::npos)
    path.remove_prefix(scheme + 3);
  path = path.substr(0, path.find('?'));
  path.remove_prefix(std::min(path.find('/'), path.size()));
  CallTimer timer(*request.calls, "sign-in", request.operation, std::string(path));
  auto done = performWithin(c, body, limits, error);
  long answered = 0;
  if (done) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answered);
  timer.done(done ? std::to_string(answered) : "failed: " + done.error());
  // A status of 0 means that no response code arrived. On success the caller's flag is left
  // untouched.
  if (!done && answerStarted) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    *answerStarted = status != 0;
  }
  if (!done) return fail("{} \"{}\": {}", request.method, request.url, done.error());
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = std::move(body.text);
  return reply;
}

// {{"a", "x y"}, {"b", "1&2"}} gives "a=x%20y&b=1%262". Escaping each side first keeps a value's
// own '&' or '=' from being read as a separator.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto escape = [](const std::string& s) {
    char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
  };
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += escape(k) + "=" + escape(v);
  }
  return out;
}

}  // namespace ferroxctl::clientauth
