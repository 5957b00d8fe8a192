/*
 * Receives the result of a browser sign-in on a loopback port and hands it to the waiting caller
 * as one event. A GET delivers the fixed page, whose script posts the address fragment back as
 * JSON. On the server thread that POST passes refusal() before its body is read, then answer() and
 * onPost(), which store an event through hand(). The caller's thread blocks in wait() until that
 * event is there and then calls stop(). Start() has to set the port, the flow and the expected
 * state before the thread runs, because the handlers read them without the lock.
 */
#include "client-auth/callback_server.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "client-auth/loopback_http_server.hpp"
#include "client-auth/oidc.hpp"
#include "support/text.hpp"

namespace ferroxctl::clientauth {

// Values from the address are only ever inserted with textContent, so a crafted
// fragment cannot add markup or script to the page.
const char kCallbackPage[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="referrer" content="same-origin">
<title>ferroxctl sign-in</title>
<style>body{font-family:sans-serif;margin:3em;}</style>
</head>
<body>
<h1 id="heading">one sec...</h1>
<p id="description"></p>
<p id="back"></p>
<p id="close"></p>
<script>
(function () {
  var pairs = {};
  var fragment = window.location.hash.substring(1);
  if (fragment.length > 0) {
    fragment.split("&").forEach(function (part) {
      var i = part.indexOf("=");
      if (i < 0) { pairs[part] = ""; } else { pairs[part.substring(0, i)] = part.substring(i + 1); }
    });
  }
  // Shown texts lose control characters and bidirectional overrides.
  var show = function (id, text) {
    document.getElementById(id).textContent =
        text.replace(/[\u0000-\u001f\u007f-\u009f\u202a-\u202e\u2066-\u2069]/g, "");
  };
  var request = new XMLHttpRequest();
  request.onreadystatechange = function () {
    if (request.readyState !== 4) { return; }
    if (request.status === 200) { window.close(); return; }
    show("heading", "Error: the application did not take this answer");
    show("back", "Start the sign-in again from the application.");
    show("close", "");
  };
  request.open("POST", window.location.href);
  request.setRequestHeader("Content-Type", "application/json");
  request.send(JSON.stringify(pairs));
  if (Object.prototype.hasOwnProperty.call(pairs, "error")) {
    show("heading", "Error: " + pairs["error"]);
    show("description", pairs["error_description"] || "");
  } else {
    show("heading", "Authentication successful!");
    show("back", "Return back to your application.");
    show("close", "This tab can be closed.");
  }
})();
</script>
</body>
</html>
)html";

// The server's handlers and thread hold a raw pointer to this object, so it lives on the heap and
// must outlast the thread. `mu` guards `first` and `threadError`; `port`, `codeFlow` and `state`
// stay unchanged once the thread runs.
struct CallbackServer::State {
  std::unique_ptr<LoopbackHttpServer> server;
  std::thread thread;
  int port = 0;
  bool codeFlow = false;
  std::string state;
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Event> first;  // later events are dropped
  std::optional<Error> threadError;

  // Runs on the server thread. Because an event that is already stored is kept, a page that is
  // reloaded and posts again cannot replace the result the caller may already have read.
  void hand(Event e) {
    std::lock_guard lock(mu);
    if (!first) first = std::move(e);
    cv.notify_all();
  }
  void failWith(std::string text) { hand({Event::Failure, "", {}, Error(std::move(text))}); }
  // The answer a request is refused with before its body is read.
  std::optional<HttpAnswer> refusal(const HttpRequestHead& req) const;
  HttpAnswer answer(const HttpRequestHead& req, const std::string& body);
  // The HTTP status of the answer: 200 when the post was taken as an event.
  int onPost(const HttpRequestHead& req, const std::string& body);
};

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit; 'b' gives 1 + 10 = 11.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding of one query component ("+" is a blank); nullopt on a bad escape.
std::optional<std::string> unescapeQuery(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] != '%') {
      out += s[i];
    } else {
      // Two characters must follow the '%'. In "a%4" the '%' is at 1 and 1 + 2 reaches the size 3,
      // so the escape is cut short; in "%41" 0 + 2 is below 3 and both digits can be read.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, which is '/'. The loop's own ++i steps over the '%', so
      // adding 2 skips just the digits.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return out;
}

// The first value of each name in the query of the page's address. Pairs with
// a bad escape are skipped, as an ordinary query parser does.
Result<std::map<std::string, std::string>> refererQuery(const std::string& referer) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xc3 would otherwise be negative
  // and count as a control character.
  for (char c : referer)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return fail("parse \"{}\": net/url: invalid control character in URL", referer);
  std::map<std::string, std::string> values;
  std::string_view rest(referer);
  // The fragment goes first, since a '?' behind the '#' does not start a query.
  rest = rest.substr(0, rest.find('#'));
  auto q = rest.find('?');
  if (q == std::string_view::npos) return values;
  std::string_view query = rest.substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // The last pair needs its own case: npos + 1 wraps around to 0, which would take the same
    // query again and never end the loop.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // The first '=' splits the pair, so "a=b=c" gives the value "b=c"; a name without '=' gets an
    // empty value.
    auto eq = pair.find('=');
    auto key = unescapeQuery(pair.substr(0, eq));
    auto value =
        unescapeQuery(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // emplace() leaves an existing name alone, which is what keeps the first value:
    // "state=a&state=b" yields "a".
    if (key && value) values.emplace(std::move(*key), std::move(*value));
  }
  return values;
}

// The media type of a Content-Type header, without parameters, in lower case.
std::string mediaType(std::string_view contentType) {
  // "Application/JSON; charset=UTF-8" becomes "application/json", so callers can compare with a
  // plain lower-case text.
  return lowerAscii(trimBlanks(contentType.substr(0, contentType.find(';'))));
}

Result<ImplicitResult> decodeImplicit(const std::string& body) {
  // The third argument turns exceptions off, so bad input comes back as a discarded value and
  // becomes an ordinary error instead of an exception on the server thread.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded()) return fail("invalid JSON");
  if (!doc.is_object()) return fail("not a JSON object");
  ImplicitResult r;
  auto taken = takeTexts(doc, {{"access_token", &r.access_token},
                               {"id_token", &r.id_token},
                               {"session_state", &r.session_state},
                               {"token_type", &r.token_type},
                               {"expires_in", &r.expires_in},
                               {"error_description", &r.error_description},
                               {"state", &r.state}});
  if (!taken) return std::unexpected(taken.error());
  return r;
}

}  // namespace

// An empty result lets the request go on. Methods other than POST pass straight through, and
// answer() decides about them.
std::optional<HttpAnswer> CallbackServer::State::refusal(const HttpRequestHead& req) const {
  if (req.method != "POST") return std::nullopt;
  // A page of another origin can post "simple" bodies without asking first;
  // only the callback page itself posts JSON from this origin. (A chunked
  // body or one above kMaxPayload is refused next, by the server: 411, 413.)
  const std::string* origin = req.field("Origin");
  // A missing or empty Origin passes here and is left to the content type check. The text "null",
  // which browsers send for opaque origins, is compared like any other and gets 403.
  if (origin && !origin->empty() && *origin != "http://localhost:" + std::to_string(port))
    return HttpAnswer{403, {{"Content-Type", "text/plain"}}, ""};
  const std::string* contentType = req.field("Content-Type");
  // A missing header is read as an empty type and so is refused with 415 as well.
  if (mediaType(contentType ? *contentType : "") != "application/json")
    return HttpAnswer{415, {{"Content-Type", "text/plain"}}, ""};
  return std::nullopt;
}

HttpAnswer CallbackServer::State::answer(const HttpRequestHead& req, const std::string& body) {
  if (req.path() != "/callback") return HttpAnswer{404, {}, ""};
  // The policy blocks everything but what the page needs: its inline script and style, and the
  // request its script sends back to this server. Moving the script or style into a separate file,
  // or loading an image, would need a wider policy.
  if (req.method == "GET" || req.method == "HEAD")
    return HttpAnswer{200,
                      {{"Cache-Control", "no-store"},
                       {"Content-Security-Policy",
                        "default-src 'none'; script-src 'unsafe-inline'; "
                        "style-src 'unsafe-inline'; connect-src 'self'"},
                       {"Content-Type", "text/html; charset=utf-8"}},
                      kCallbackPage};
  if (req.method == "POST")
    return HttpAnswer{onPost(req, body), {{"Content-Type", "text/plain"}}, ""};
  // Other methods are answered and do nothing.
  for (const char* method : {"PUT", "PATCH", "DELETE", "OPTIONS"})
    if (req.method == method) return HttpAnswer{200, {{"Content-Type", "text/plain"}}, ""};
  return HttpAnswer{404, {}, ""};
}

int CallbackServer::State::onPost(const HttpRequestHead& req, const std::string& body) {
  if (codeFlow) {
    // In this flow the provider puts code and state into the query of the page's address, and the
    // posted body is not looked at. The page's "same-origin" referrer setting makes the browser
    // send that full address, query included, with the script's request.
    const std::string* referer = req.field("Referer");
    auto query = refererQuery(referer ? *referer : "");
    if (!query) {
      failWith("error decoding referer url: " + query.error().message);
      return 200;
    }
    // operator[] yields an empty text for a missing name, so a query without a state is compared
    // as "" and gets 400 when a state is expected. No event is stored then, and the caller keeps
    // waiting.
    if ((*query)["state"] != state) return 400;
    hand({Event::Code, (*query)["code"], {}, {}});
    return 200;
  }
  auto result = decodeImplicit(body);
  if (!result) {
    failWith("error decoding keycloak response: " + result.error().message);
    return 200;
  }
  // This comes before the error text is looked at, so a well-formed answer to another sign-in,
  // even one reporting an error, neither completes nor fails this one.
  if (result->state != state) return 400;
  if (!result->error_description.empty())
    failWith("keycloak error: " + shownText(result->error_description));
  else
    hand({Event::Implicit, "", std::move(*result), {}});
  return 200;
}

CallbackServer::CallbackServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The thread has to be joined before the State it points to goes away, and destroying a
// std::thread that is still joinable would end the program.
CallbackServer::~CallbackServer() { stop(); }

Result<std::unique_ptr<CallbackServer>> CallbackServer::Start(const std::vector<int>& ports,
                                                              bool codeFlow,
                                                              std::string expectedState,
                                                              LoopbackHttpLimits limits) {
  if (ports.empty()) return fail("no port provided");
  auto state = std::make_unique<State>();
  // The plain pointer stays valid when the unique_ptr is moved into the CallbackServer below,
  // since the object itself does not move.
  State* s = state.get();
  s->codeFlow = codeFlow;
  s->state = std::move(expectedState);
  LoopbackHttpServer::Handlers handlers{
      [s](const HttpRequestHead& req) { return s->refusal(req); },
      [s](const HttpRequestHead& req, const std::string& body) { return s->answer(req, body); }};
  limits.maxBody = kMaxPayload;
  s->server = std::make_unique<LoopbackHttpServer>(limits, std::move(handlers));

  std::string lastError;
  for (int port : ports) {
    auto listening = s->server->listen(port);
    if (listening) {
      s->port = port;
      break;
    }
    // Each failure overwrites the one before, so when no port can be used the caller sees the
    // reason for the last one tried.
    lastError = fmt::format("listen tcp localhost:{}: {}", port, listening.error().message);
  }
  // The port is still 0 if no listen() succeeded, which is why 0 cannot serve as a port in the
  // list.
  if (s->port == 0) return fail("{}", lastError);
  // The socket listens already: a stop() before the thread polls it still
  // ends the thread, and a browser that connects first waits in the backlog.
  s->thread = std::thread([s] {
    auto served = s->server->serve();
    std::lock_guard lock(s->mu);
    if (!served) s->threadError = Error("callback server stopped unexpectedly");
    // A server that fails before an event came would leave wait() blocked until its limit; a
    // Failure event wakes it at once. An event already taken is kept, and stop() still reports the
    // error.
    if (s->threadError && !s->first) s->first = Event{Event::Failure, "", {}, *s->threadError};
    s->cv.notify_all();
  });
  return std::unique_ptr<CallbackServer>(new CallbackServer(std::move(state)));
}

int CallbackServer::port() const { return state_->port; }

std::string CallbackServer::redirectUri() const {
  return "http://localhost:" + std::to_string(state_->port) + "/callback";
}

CallbackServer::Event CallbackServer::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mu);
  // The predicate covers an event that came before this call as well as spurious wakeups. The
  // event is copied out and stays stored, so a further wait() returns it again, and a limit of
  // zero merely polls.
  if (!state_->cv.wait_for(lock, limit, [this] { return state_->first.has_value(); }))
    return Event{};
  return *state_->first;
}

std::optional<Error> CallbackServer::stop() {
  state_->server->stop();
  // The join must come before the lock: the thread takes `mu` on its way out, so holding it here
  // would block both for good. A later call, such as the destructor's after an explicit stop(),
  // finds nothing to join.
  if (state_->thread.joinable()) state_->thread.join();
  std::lock_guard lock(state_->mu);
  return state_->threadError;
}

}  // namespace ferroxctl::clientauth
