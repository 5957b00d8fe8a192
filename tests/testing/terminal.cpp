/*
 * Runs a program on a pseudo-terminal and lets a test converse with it through the master side.
 * Output comes in through readSome alone, which appends it to shown_; waitFor and finish call it
 * until they have what they need, while lines and echoing read nothing new. What the program wrote
 * is therefore visible to a test only after one of those two has run.
 */
#include "testing/terminal.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace ferroxtest {

TerminalProcess::TerminalProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  ProcessOptions withTerm = opts;
  withTerm.env["TERM"] = "xterm";
  std::vector<std::string> env = environmentFor(withTerm);
  // A terminal as a shell leaves it to a program: a line at a time, echoed.
  winsize size{24, 120, 0, 0};
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) execInChild(argv, opts.cwd, env);
  signal(SIGPIPE, SIG_IGN);
  if (!opts.input.empty()) type(opts.input);
}

TerminalProcess::~TerminalProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    finish();
  }
  if (master_ >= 0) close(master_);
}

bool TerminalProcess::readSome() {
  if (master_ < 0 || ended_) return false;
  pollfd fd{master_, POLLIN, 0};
  // The limit only ends a test whose program hangs; no result depends on it.
  int ready;
  while ((ready = poll(&fd, 1, 120000)) < 0 && errno == EINTR) {
  }
  // Two minutes of silence also end here, but ended_ stays unset, so a later call can still read.
  if (ready <= 0) return false;
  char buf[65536];
  ssize_t n;
  while ((n = read(master_, buf, sizeof buf)) < 0 && errno == EINTR) {
  }
  // Once every copy of the terminal's other side is closed, reading it fails (EIO).
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  shown_.append(buf, static_cast<size_t>(n));
  return true;
}

bool TerminalProcess::waitFor(const std::string& text) {
  std::string onScreen;
  for (char c : text) onScreen += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (;;) {
    // Searching again from found_ after each read catches text split over two reads, and a
    // repeated prompt needs a new occurrence to match.
    if (auto at = shown_.find(onScreen, found_); at != std::string::npos) {
      found_ = at + onScreen.size();
      return true;
    }
    if (!readSome()) return false;
  }
}

void TerminalProcess::type(const std::string& keys) {
  size_t written = 0;
  while (master_ >= 0 && !ended_ && written < keys.size()) {
    ssize_t n = write(master_, keys.data() + written, keys.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
}

std::string TerminalProcess::lines() const {
  std::string out;
  for (size_t i = 0; i < shown_.size(); ++i)
    if (!(shown_[i] == '\r' && i + 1 < shown_.size() && shown_[i + 1] == '\n')) out += shown_[i];
  return out;
}

bool TerminalProcess::echoing() const {
  termios t{};
  return tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO);
}

int TerminalProcess::finish() {
  // Draining comes first, since a program blocked writing to a full terminal would never exit for
  // waitpid.
  while (readSome()) {
  }
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A reaped pid may be reused, so -1 keeps the destructor from signalling it and lets a second
    // call return the stored status.
    pid_ = -1;
  }
  return status_;
}

}  // namespace ferroxtest
