#include "client-auth/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/text.hpp"

namespace ferroxctl::clientauth {

using SteadyClock = std::chrono::steady_clock;

struct LoopbackHttpServer::Connection {
  enum Phase {
    Reading,    // the head, then the declared body
    Answering,  // `out` holds the answer
    Draining,   // answered and shut for writing: reading until the client closes
    Closed,
  };
  int fd = -1;
  SteadyClock::time_point deadline;
  Phase phase = Reading;
  std::string in;
  std::optional<HttpRequestHead> head;
  size_t bodyStart = 0;
  std::string out;  // an interim "100 Continue" while reading, then the answer
  size_t sent = 0;
  size_t drained = 0;

  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    phase = Closed;
  }
};

namespace {

// What an answered connection still reads from its client before it is
// closed anyway; a refused upload is not read whole.
constexpr size_t kDrainLimit = 64 * 1024;

const char* reasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 417:
      return "Expectation Failed";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Unknown";
  }
}

HttpAnswer statusOnly(int status) { return HttpAnswer{status, {}, ""}; }

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(LoopbackHttpLimits limits, Handlers handlers)
    : limits_(limits),
      handlers_(std::move(handlers)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LoopbackHttpServer::~LoopbackHttpServer() {
  for (auto& c : connections_) c.close();
  if (listener_ >= 0) ::close(listener_);
  if (wake_ >= 0) ::close(wake_);
}

Result<void> LoopbackHttpServer::listen(int port) {
  if (wake_ < 0) return fail("bind: {}", std::strerror(errno));
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("bind: {}", std::strerror(errno));
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Two sockets with SO_REUSEADDR may both bind a port while neither
  // listens yet; the second listen() then fails, and the port is taken.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    int error = errno;
    ::close(fd);
    return fail("bind: {}", std::strerror(error));
  }
  if (listener_ >= 0) ::close(listener_);
  listener_ = fd;
  return {};
}

void LoopbackHttpServer::stop() {
  uint64_t one = 1;
  // The counter only grows; a full one wakes the server just as well.
  [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
}

Result<void> LoopbackHttpServer::serve() {
  if (listener_ < 0) return fail("not listening");
  std::vector<pollfd> polled;
  while (true) {
    polled.assign({{wake_, POLLIN, 0}, {listener_, POLLIN, 0}});
    auto now = SteadyClock::now();
    auto soonest = SteadyClock::time_point::max();
    for (const auto& c : connections_) {
      short events = c.phase == Connection::Answering ? POLLOUT : POLLIN;
      if (c.phase == Connection::Reading && c.sent < c.out.size()) events |= POLLOUT;
      polled.push_back({c.fd, events, 0});
      soonest = std::min(soonest, c.deadline);
    }
    int timeout = -1;
    if (soonest != SteadyClock::time_point::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count();
      timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
    }
    if (poll(polled.data(), polled.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return fail("poll: {}", std::strerror(errno));
    }
    if (polled[0].revents != 0) {
      // Stopped: nobody is served any more, so no client is left waiting.
      for (auto& c : connections_) c.close();
      connections_.clear();
      return {};
    }
    now = SteadyClock::now();
    for (size_t i = 0; i < connections_.size(); ++i) {
      Connection& c = connections_[i];
      if (polled[i + 2].revents != 0) progress(c);
      if (c.phase != Connection::Closed && c.deadline <= now) c.close();
    }
    std::erase_if(connections_, [](const Connection& c) { return c.phase == Connection::Closed; });
    if (polled[1].revents != 0) accept();
  }
}

void LoopbackHttpServer::accept() {
  while (true) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // none left (or a client gone already)
    if (connections_.size() >= std::max<size_t>(limits_.connections, 1)) {
      // Full: an answered connection goes first, else the oldest, so that a
      // client holding connections open cannot keep a new one out.
      auto answered = std::ranges::find(connections_, Connection::Draining, &Connection::phase);
      auto victim = answered != connections_.end() ? answered : connections_.begin();
      victim->close();
      connections_.erase(victim);
    }
    Connection c;
    c.fd = fd;
    c.deadline = SteadyClock::now() + limits_.deadline;
    connections_.push_back(std::move(c));
    // A client may have sent its request with the connection: read it now.
    progress(connections_.back());
    if (connections_.back().phase == Connection::Closed) connections_.pop_back();
  }
}

void LoopbackHttpServer::progress(Connection& c) {
  if (c.sent < c.out.size()) writeTo(c);
  if (c.phase == Connection::Reading || c.phase == Connection::Draining) readFrom(c);
  if (c.phase == Connection::Answering && c.sent < c.out.size()) writeTo(c);
}

void LoopbackHttpServer::readFrom(Connection& c) {
  char buf[16 * 1024];
  while (c.phase == Connection::Reading || c.phase == Connection::Draining) {
    ssize_t n = recv(c.fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The client is gone, or has stopped sending: a head cut short is
      // answered, a body cut short is not a request.
      if (c.phase == Connection::Reading && !c.head && !c.in.empty())
        answerWith(c, statusOnly(400), true);
      else
        c.close();
      return;
    }
    if (c.phase == Connection::Draining) {
      c.drained += static_cast<size_t>(n);
      if (c.drained > kDrainLimit) c.close();
      continue;
    }
    c.in.append(buf, static_cast<size_t>(n));
    take(c);
  }
}

// Acts on what has arrived: the head once it is whole, the body once it is.
void LoopbackHttpServer::take(Connection& c) {
  if (!c.head) {
    auto length = headLength(c.in);
    if (!length) {
      if (c.in.size() > limits_.maxHead) answerWith(c, statusOnly(431), true);
      return;
    }
    if (*length > limits_.maxHead) return answerWith(c, statusOnly(431), true);
    auto head = parseRequestHead(std::string_view(c.in).substr(0, *length));
    if (!head) return answerWith(c, statusOnly(400), true);
    c.head = std::move(*head);
    c.bodyStart = *length;
    if (handlers_.beforeBody)
      if (auto refusal = handlers_.beforeBody(*c.head)) return answerWith(c, *refusal, true);
    if (c.head->field("Transfer-Encoding")) return answerWith(c, statusOnly(411), true);
    if (c.head->contentLength.value_or(0) > limits_.maxBody)
      return answerWith(c, statusOnly(413), true);
    if (const std::string* expect = c.head->field("Expect")) {
      if (!equalsIgnoringCase(*expect, "100-continue")) return answerWith(c, statusOnly(417), true);
      if (c.head->contentLength.value_or(0) > c.in.size() - c.bodyStart) {
        c.out = "HTTP/1.1 100 Continue\r\n\r\n";
        writeTo(c);
      }
    }
  }
  size_t length = static_cast<size_t>(c.head->contentLength.value_or(0));
  if (c.in.size() - c.bodyStart < length) return;
  std::string body = c.in.substr(c.bodyStart, length);
  answerWith(c, handlers_.answer(*c.head, body), c.head->method != "HEAD");
}

void LoopbackHttpServer::answerWith(Connection& c, const HttpAnswer& answer, bool withBody) {
  // The rest of an interim answer begun goes first; one not begun is dropped.
  c.out = c.sent > 0 ? c.out.substr(c.sent) : std::string();
  c.out += fmt::format("HTTP/1.1 {} {}\r\n", answer.status, reasonPhrase(answer.status));
  for (const auto& [name, value] : answer.fields) c.out += fmt::format("{}: {}\r\n", name, value);
  c.out += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", answer.body.size());
  if (withBody) c.out += answer.body;
  c.sent = 0;
  c.in.clear();
  c.phase = Connection::Answering;
}

void LoopbackHttpServer::writeTo(Connection& c) {
  while (c.sent < c.out.size()) {
    ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return c.close();
    c.sent += static_cast<size_t>(n);
  }
  if (c.phase != Connection::Answering) return;
  // All said: the end of the answer is the end of the connection, and the
  // client's close (read until then) ends it here without a reset.
  shutdown(c.fd, SHUT_WR);
  c.phase = Connection::Draining;
}

}  // namespace ferroxctl::clientauth
