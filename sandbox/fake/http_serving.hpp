#pragma once

#include <thread>

namespace httplib {
class Server;
}

namespace ferroxsandbox {

/// Runs the accept loop of a server that is already bound, on a new thread,
/// and returns once the loop is serving. cpp-httplib ignores a stop() that
/// comes before its loop has started, so returning earlier would let a quick
/// stop leave the thread listening for ever.
std::thread serveInBackground(httplib::Server& server);

}  // namespace ferroxsandbox
