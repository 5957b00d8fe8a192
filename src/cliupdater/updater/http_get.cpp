#include "cliupdater/updater/http_get.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

#include "support/curl_trust.hpp"

namespace ferroxctl::updater {
namespace {

struct Transfer {
  std::string body;
  bool answered = false;  // a status line arrived
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  // A redirect is not the answer yet: a failure on the way to its target is
  // still a failure to connect.
  std::string_view line(data, size * count);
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

CurlGetter::CurlGetter(std::string extraRootCAFile) : extraRootCAFile_(std::move(extraRootCAFile)) {
  static CurlGlobal global;
}

std::expected<HttpAnswer, HttpFailure> CurlGetter::get(const std::string& url) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return std::unexpected(
        HttpFailure{false, fmt::format("Get \"{}\": curl could not start", url)});
  Transfer transfer;
  char errorText[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  if (!extraRootCAFile_.empty()) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addExtraRootsToCurlContext);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &extraRootCAFile_);
  }
  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    std::string why = *errorText ? errorText : curl_easy_strerror(code);
    return std::unexpected(HttpFailure{transfer.answered, fmt::format("Get \"{}\": {}", url, why)});
  }
  HttpAnswer answer;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(transfer.body);
  return answer;
}

}  // namespace ferroxctl::updater
