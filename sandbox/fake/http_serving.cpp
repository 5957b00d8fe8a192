/*
 * Starts the accept loop on its own thread and waits until the loop is running or has already
 * ended.
 */
#include "fake/http_serving.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace ferroxsandbox {

std::thread serveInBackground(httplib::Server& server) {
  // Shared, because the thread sets it after this function may have returned.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread t([&server, finished] {
    server.listen_after_bind();
    *finished = true;
  });
  while (!server.is_running() && !*finished)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return t;
}

}  // namespace ferroxsandbox
