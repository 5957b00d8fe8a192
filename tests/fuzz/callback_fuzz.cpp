// The sign-in callback as any local web page or program can reach it: raw
// HTTP requests (request line, headers, body) sent to the running callback
// server, in the code flow (the code from the Referer) and the implicit flow
// (the posted JSON). Whatever arrives, the server answers or drops it and
// goes on; the first byte picks the flow.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client-auth/callback_server.hpp"

namespace {

using ferroxctl::clientauth::CallbackServer;

// A template, so that only the branch for the server's own signature is compiled.
template <typename Server = CallbackServer>
std::unique_ptr<Server> startServer(bool codeFlow) {
  std::vector<int> ports;
  for (int p = 41000; p < 41200; ++p) ports.push_back(p);
  // The sign-in's own random state, where the server checks one.
  if constexpr (requires { Server::Start(ports, codeFlow, std::string()); }) {
    auto s = Server::Start(ports, codeFlow, "fuzz-state");
    if (!s) __builtin_trap();
    return std::move(*s);
  } else {
    auto s = Server::Start(ports, codeFlow);
    if (!s) __builtin_trap();
    return std::move(*s);
  }
}

CallbackServer& server(bool codeFlow) {
  static std::unique_ptr<CallbackServer> code = startServer(true);
  static std::unique_ptr<CallbackServer> implicit = startServer(false);
  return codeFlow ? *code : *implicit;
}

void sendRaw(int port, const char* data, std::size_t size) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  timeval limit{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    while (size > 0) {
      ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) break;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char answer[4096];
    while (recv(fd, answer, sizeof answer, 0) > 0) {
    }
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  CallbackServer& s = server((data[0] & 1) != 0);
  sendRaw(s.port(), reinterpret_cast<const char*>(data + 1), size - 1);
  return 0;
}
