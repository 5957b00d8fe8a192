#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
class SSLServer;
}  // namespace httplib

namespace ferroxsandbox {

/// An HTTPS server with the given certificate and key whose connections send
/// at once: a response leaves in more than one write (TLS session tickets,
/// headers, body), and with Nagle's algorithm each waits for the client's
/// delayed ACK, about 40 ms a request on loopback, which a real web server does
/// not add. The caller checks is_valid().
std::unique_ptr<httplib::SSLServer> newHttpsServer(const std::string& certFile,
                                                   const std::string& keyFile);

/// Runs the accept loop of a server that is already bound, on a new thread,
/// and returns once the loop is serving. cpp-httplib ignores a stop() that
/// comes before its loop has started, so returning earlier would let a quick
/// stop leave the thread listening for ever.
std::thread serveInBackground(httplib::Server& server);

}  // namespace ferroxsandbox
