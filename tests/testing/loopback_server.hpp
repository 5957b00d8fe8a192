#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fake/service.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace ferroxtest {

/// A server of a test's own on a free port of 127.0.0.1 that hands every GET,
/// POST, PUT and DELETE, whatever its path, to one handler, serving from a
/// thread of its own from construction until destruction. `Https` serves
/// with the sandbox certificate (state of FERROXCTL_SANDBOX_STATE), `Http`
/// in the clear. The handler runs on the serving thread; what it shares with
/// the test needs a lock.
///
/// Declare it after the members its handler uses: it stops, and its
/// handler stops running, before they are destroyed.
class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  enum class Scheme { Https, Http };

  explicit LoopbackServer(Handler handler, Scheme scheme = Scheme::Https);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  /// "https://127.0.0.1:PORT" (or "http://…"), without a final slash.
  std::string origin() const;

 private:
  Scheme scheme_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace ferroxtest
