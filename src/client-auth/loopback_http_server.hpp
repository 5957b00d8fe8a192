#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client-auth/http_request_head.hpp"
#include "support/error.hpp"

namespace ferroxctl::clientauth {

/// One answer; the server adds Content-Length and "Connection: close".
struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
};

/// What one connection may cost the server before it is closed.
struct LoopbackHttpLimits {
  /// The request line and header fields together (larger: 431).
  size_t maxHead = 16 * 1024;
  /// A declared body length above this is refused unread (413).
  size_t maxBody = 256 * 1024;
  /// From its acceptance to its end, answer included: a client that sends
  /// nothing or dribbles is closed then.
  std::chrono::milliseconds deadline{10'000};
  /// Connections served at once; a new one beyond this closes the oldest.
  size_t connections = 16;
};

/// A small HTTP/1.1 server on a loopback port: one request per connection,
/// a body only of a declared length (chunked input is refused, 411), every
/// connection polled beside the others on the serving thread, so one client
/// that stalls holds up nobody else.
class LoopbackHttpServer {
 public:
  struct Handlers {
    /// An answer given before the body is read (a refusal), or nullopt to
    /// read the body and call `answer`.
    std::function<std::optional<HttpAnswer>(const HttpRequestHead&)> beforeBody;
    std::function<HttpAnswer(const HttpRequestHead&, const std::string& body)> answer;
  };

  LoopbackHttpServer(LoopbackHttpLimits limits, Handlers handlers);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  /// Listens on 127.0.0.1:`port`. The socket allows a quick rebind of a port
  /// left in TIME_WAIT (SO_REUSEADDR) but never shares one another socket
  /// listens on (no SO_REUSEPORT). Errors read "bind: <reason>".
  Result<void> listen(int port);
  /// Serves until stop(); fails only when waiting on the sockets fails.
  Result<void> serve();
  /// Makes serve() return, also when it has not started yet. Any thread.
  void stop();

 private:
  struct Connection;
  void accept();
  void progress(Connection& c);
  void readFrom(Connection& c);
  void writeTo(Connection& c);
  void take(Connection& c);
  void answerWith(Connection& c, const HttpAnswer& answer, bool withBody);

  LoopbackHttpLimits limits_;
  Handlers handlers_;
  int listener_ = -1;
  int wake_ = -1;
  std::vector<Connection> connections_;
};

}  // namespace ferroxctl::clientauth
