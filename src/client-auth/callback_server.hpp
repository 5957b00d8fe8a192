#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client-auth/loopback_http_server.hpp"
#include "support/error.hpp"

namespace ferroxctl::clientauth {

/// What the callback page posts in the implicit flow (all text, as sent).
struct ImplicitResult {
  std::string access_token;
  std::string id_token;
  std::string session_state;
  std::string token_type;
  std::string expires_in;
  std::string error_description;
  std::string state;
};

/// The fixed page served at "/callback".
extern const char kCallbackPage[];

/// The short-lived local web server that receives the sign-in result from the
/// browser. It serves "/callback" on its own thread and hands the first event
/// (a code, an implicit-flow result or an error) to the waiting sign-in.
class CallbackServer {
 public:
  /// Listens on the first port of `ports` that is free. `codeFlow` chooses
  /// how posted results are read (the code from the Referer's query, else the
  /// implicit-flow JSON body). Only a JSON body of a declared length of at
  /// most kMaxPayload bytes (a chunked one is refused unread, 411),
  /// posted by the page itself (its own origin, or no Origin header), and
  /// carrying `state` is taken; anything else is refused and the server goes
  /// on waiting. `limits` bound what each connection may cost (tests shorten
  /// them); the body's limit is always kMaxPayload.
  static Result<std::unique_ptr<CallbackServer>> Start(const std::vector<int>& ports, bool codeFlow,
                                                       std::string state,
                                                       LoopbackHttpLimits limits = {});
  /// The largest body a POST may carry (both tokens fit many times over).
  static constexpr size_t kMaxPayload = 256 * 1024;
  ~CallbackServer();

  int port() const;
  /// "http://localhost:<port>/callback".
  std::string redirectUri() const;

  struct Event {
    enum Kind { Code, Implicit, Failure, Timeout } kind = Timeout;
    std::string code;
    ImplicitResult result;
    Error error;
  };
  /// The first callback event, or Timeout once `limit` has passed.
  Event wait(std::chrono::milliseconds limit);
  /// Stops serving and waits for the server thread; returns the error the
  /// server thread ended with, if any.
  std::optional<Error> stop();

 private:
  struct State;
  explicit CallbackServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ferroxctl::clientauth
