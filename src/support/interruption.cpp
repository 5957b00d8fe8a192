#include "support/interruption.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace ferroxctl {
namespace {

std::atomic<int> interrupts{0};
std::atomic<const char*> firstInterruptText{kInterruptBeforeChangesText};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");
int wakePipe[2] = {-1, -1};

class ProcessInterruption : public Interruption {
 public:
  bool requested() const override { return interrupts.load() > 0; }
  void changesStarting() const override { firstInterruptText.store(kFirstInterruptText); }
};

#ifndef _WIN32
// Only async-signal-safe calls: write and _exit.
void writeAll(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void onInterrupt(int) {
  const int saved = errno;
  if (interrupts.fetch_add(1) == 0) {
    writeAll(STDOUT_FILENO, firstInterruptText.load());
    if (wakePipe[1] >= 0) writeAll(wakePipe[1], "x");
    errno = saved;
    return;
  }
  writeAll(STDOUT_FILENO, kSecondInterruptText);
  _exit(130);
}

void install() {
  if (pipe(wakePipe) == 0) {
    for (int fd : wakePipe) fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
  }
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: a change in progress is finished, not
  // broken off; a waiting prompt is woken through the pipe instead.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
#else
void install() {}
#endif

}  // namespace

Interruption& catchInterrupts() {
  static ProcessInterruption interruption;
  static const bool installed = (install(), true);
  (void)installed;
  return interruption;
}

int interruptWakeFd() { return wakePipe[0]; }

}  // namespace ferroxctl
