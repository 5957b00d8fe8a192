// The mail client's reading of the mail server's replies: a server on
// loopback answers the client's connection with the input as all it ever
// says, then ends its side. However the replies read, no mail is sent
// without TLS, and nothing secret (the password, an AUTH exchange, the
// envelope) ever goes over the connection in the clear or into the error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "commands/utils/send_email.hpp"
#include "support/clock.hpp"
#include "support/settings.hpp"

namespace {

using namespace ferroxctl;

constexpr std::string_view kPassword = "fuzz-Secret-7f3c";

int listener() {
  static const int fd = [] {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0)
      __builtin_trap();
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    Settings settings = Settings::builtIn();
    settings.mailSubmissionHost = "127.0.0.1";
    settings.mailSubmissionPort = std::to_string(ntohs(a.sin_port));
    setSettings(settings);
    return s;
  }();
  return fd;
}

void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything the client sent before it asked for TLS: only these commands.
bool onlyGreetingsInTheClear(const std::string& received) {
  std::string_view clear = received;
  if (auto tls = clear.find("STARTTLS\r\n"); tls != std::string_view::npos)
    clear = clear.substr(0, tls);
  while (!clear.empty()) {
    auto end = clear.find("\r\n");
    std::string_view line = clear.substr(0, end);
    if (!(line.starts_with("EHLO ") || line.starts_with("HELO ") || line == "QUIT" ||
          line == "RSET" || line == "NOOP"))
      return false;
    if (end == std::string_view::npos) break;
    clear.remove_prefix(end + 2);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = listener();
  const std::string_view replies(reinterpret_cast<const char*>(data), size);
  std::string received;
  std::thread server([&] {
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) return;
    sendAll(c, replies);
    shutdown(c, SHUT_WR);
    char buf[4096];
    for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) > 0;) received.append(buf, n);
    close(c);
  });
  Result<void> sent;
  {
    FakeClock clock;
    SmtpSession session({"it@morna.example", "mailer", std::string(kPassword)}, clock);
    sent = session.Send({"owner@kel.example", "Hello", "A mail.\n"});
  }
  server.join();
  if (sent) __builtin_trap();  // a mail went out without TLS
  if (sent.error().message.find(kPassword) != std::string::npos) __builtin_trap();
  if (received.find(kPassword) != std::string::npos) __builtin_trap();
  if (!onlyGreetingsInTheClear(received)) __builtin_trap();
  return 0;
}
