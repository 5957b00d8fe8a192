/*
 * Prepares, sends and logs HTTP requests to the IAM web service. NewClient builds a client by
 * running its options in order; Send then passes a request through the client's editors, hands it
 * to the Doer and logs the outcome with its duration. CurlDoer does the transfer with libcurl,
 * taking a handle from a pool that its mutex guards and returning it afterwards. Options and
 * editors are closures whose first error stops the work.
 */
#include "openapi/iam/client.hpp"

#include <curl/curl.h>

#include <algorithm>

#include "support/answer_limits.hpp"
#include "support/base64.hpp"
#include "support/curl_trust.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace ferroxctl::iam {
namespace {

std::string withTrailingSlash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

struct Transfer {
  HttpResponse response;
  CappedBody body;
};

// libcurl calls this once per header line, with data that is not null-terminated, so the length
// comes from size * count. Returning any other number would make libcurl abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& header = static_cast<Transfer*>(user)->response.Header;
  std::string_view line(data, size * count);
  // An interim answer (100 Continue) has its own status line: start afresh.
  if (line.starts_with("HTTP/")) header = Headers();
  auto colon = line.find(':');
  // The status line "HTTP/1.1 200 OK" and the blank line that closes the header have no colon and
  // are passed over.
  if (colon == std::string_view::npos) return size * count;
  auto value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  // "Content-Type: text/html\r\n" is stored as "Content-Type" and "text/html". Because Set
  // replaces, the last of several fields with one name is the one kept.
  header.Set(std::string(line.substr(0, colon)), std::string(value));
  return size * count;
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<HttpResponse> CurlDoer::Do(const HttpRequest& request) {
  // A static local is initialised once even when several workers arrive together, so libcurl's
  // global setup is finished before any handle is made.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  std::shared_ptr<void> handle;
  {
    // The lock covers just the pool, not the transfer, so requests can run side by side.
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      handle = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  if (!handle && initialised) handle.reset(curl_easy_init(), [](void* h) { curl_easy_cleanup(h); });
  if (!handle) return fail("cannot create an HTTP client");
  // Gives the handle back on every way out, failures included. It is declared before resetAtEnd
  // and therefore destroyed after it: the handle is already reset when another thread can take it.
  struct GiveBack {
    CurlDoer& doer;
    std::shared_ptr<void>& handle;
    ~GiveBack() {
      std::lock_guard lock(doer.mutex_);
      doer.idle_.push_back(std::move(handle));
    }
  } giveBack{*this, handle};
  CURL* c = handle.get();
  // Every option is set afresh and dropped again when the request is done
  // (they point at this call's buffers); live connections and caches stay.
  curl_easy_reset(c);
  struct ResetAtEnd {
    CURL* c;
    ~ResetAtEnd() { curl_easy_reset(c); }
  } resetAtEnd{c};
  Transfer transfer;
  transfer.body.max = MaxBody;
  const AnswerLimits limits{"the IAM web service", MaxBody, Deadline};
  char errorText[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // The path is built segment by segment; curl must not fold "." or "..".
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Keeps libcurl from using signals for its timeouts, which would not suit several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CappedBody::write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout.count()));
  // Together with the next option: less than 1 byte per second for StallLimit seconds (120 by
  // default) ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(StallLimit.count()));
  applyAnswerLimits(c, limits);
  trustProcessRoots(c, settings().extraRootCAFile);
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers.fields())
    list = curl_slist_append(list, (name + ": " + value).c_str());
  // No "Expect: 100-continue" round trip, and no form content type of curl's own.
  list = curl_slist_append(list, "Expect:");
  if (!request.headers.Has("Content-Type")) list = curl_slist_append(list, "Content-Type:");
  std::unique_ptr<curl_slist, SlistDeleter> headers(list);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // GET and HEAD send no body, and DELETE sends one when it is not empty. A POST with an empty
  // body still comes here and announces length 0. libcurl does not copy the bytes, so `request`
  // must live until the transfer ends; CURLOPT_CUSTOMREQUEST keeps the method from turning into
  // POST.
  if (request.method != "GET" && request.method != "HEAD" &&
      (request.method != "DELETE" || !request.body.empty())) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  if (auto done = performWithin(c, transfer.body, limits, errorText); !done)
    return fail("{}", done.error());
  // Reached with any HTTP status: a 404 is an answer here, not an error.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.StatusCode);
  transfer.response.Body = std::move(transfer.body.text);
  return std::move(transfer.response);
}

std::string Headers::Get(std::string_view name) const {
  for (const auto& [n, v] : fields_)
    if (equalsIgnoringCase(n, name)) return v;
  return {};
}

bool Headers::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
}

// The new field goes to the end, so replacing one changes the order of fields().
void Headers::Set(std::string name, std::string value) {
  std::erase_if(fields_, [&](const auto& f) { return equalsIgnoringCase(f.first, name); });
  fields_.emplace_back(std::move(name), std::move(value));
}

// Changes made by editors before the failing one remain in `request`; Send works on its own copy,
// so its caller does not see them.
Result<void> Client::applyRequestEditors(HttpRequest& request) const {
  for (const auto& edit : RequestEditors)
    if (auto r = edit(request); !r) return r;
  return {};
}

Result<HttpResponse> Client::Send(HttpRequest request, std::string_view operation) const {
  if (auto r = applyRequestEditors(request); !r) return std::unexpected(r.error());
  // The log gets the path below Server without the query, such as "groupmgr/group/morna-dbl-1". A
  // URL that does not start with Server is logged with its host.
  std::string_view object = request.url;
  if (object.starts_with(Server)) object.remove_prefix(Server.size());
  // Started after the editors, so the logged time is that of the Doer alone.
  CallTimer timer(*Calls, "IAM", operation, std::string(object.substr(0, object.find('?'))));
  auto response = Doer->Do(request);
  timer.done(response, response ? std::to_string(response->StatusCode) : "");
  if (!response)
    return fail("Iam request {} {} \"{}\" failed: {}", operation, request.method, request.url,
                response.error().message);
  return response;
}

Result<std::unique_ptr<Client>> NewClient(std::string server, std::vector<ClientOption> options) {
  auto client = std::make_unique<Client>();
  client->Server = withTrailingSlash(std::move(server));
  for (const auto& option : options)
    if (auto r = option(*client); !r) return std::unexpected(r.error());
  // Repeated because an option may have replaced Server with a URL that lacks the slash.
  client->Server = withTrailingSlash(std::move(client->Server));
  return client;
}

ClientOption WithBaseURL(std::string baseURL) {
  // The check runs when NewClient applies the option, not when the option is made, so a bad URL
  // surfaces as NewClient's error. The comparison is case-sensitive.
  return [baseURL = std::move(baseURL)](Client& c) -> Result<void> {
    if (!baseURL.starts_with("https://"))
      return fail("IAM base URL {} is not an https URL: every request carries the IAM password",
                  baseURL);
    c.Server = baseURL;
    return {};
  };
}

ClientOption WithRequestEditorFn(RequestEditorFn fn) {
  return [fn = std::move(fn)](Client& c) -> Result<void> {
    c.RequestEditors.push_back(fn);
    return {};
  };
}

ClientOption WithHTTPClient(std::shared_ptr<HttpRequestDoer> doer) {
  return [doer = std::move(doer)](Client& c) -> Result<void> {
    c.Doer = doer;
    return {};
  };
}

// Holds a reference, so `calls` must outlive both the option and every client built with it.
ClientOption WithCallLog(CallLog& calls) {
  return [&calls](Client& c) -> Result<void> {
    c.Calls = &calls;
    return {};
  };
}

// The credentials are encoded once, when the editor is made. Authorization replaces a value
// already on the request, whereas Accept gives way to one.
RequestEditorFn acceptJsonWithBasicAuth(std::string username, std::string password) {
  std::string authorization = "Basic " + base64Encode(username + ":" + password);
  return [authorization](HttpRequest& request) -> Result<void> {
    if (!request.headers.Has("Accept")) request.headers.Set("Accept", "application/json");
    request.headers.Set("Authorization", authorization);
    return {};
  };
}

}  // namespace ferroxctl::iam
