/*
 * Starts the desktop's handler for a file or address and reports a failure that shows early. On
 * Unix, open() spawns the handler, leaves reaping it to a detached thread and waits for that
 * thread's event for at most the settle window. On Windows the start alone decides the outcome.
 * DesktopOpener checks for a display first, so without one the wrapped opener is not called.
 */
#include "support/opener.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "support/clock.hpp"
#include "support/event.hpp"
#include "support/settings.hpp"

#ifdef _WIN32
#include <process.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace ferroxctl {
namespace {

#ifndef _WIN32
// How a handler that ended did, as the error the operator reads.
Result<void> handlerOutcome(const std::string& name, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return fail("{} ended with status {}", name, WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return fail("{} was ended by signal {} ({})", name, WTERMSIG(status),
                strsignal(WTERMSIG(status)));
  return fail("{} ended with wait status {}", name, status);
}

// The end of a started handler: set by the thread that reaps it.
struct HandlerEnd {
  Event ended;
  int status = 0;
};
#endif

}  // namespace

Result<void> SystemOpener::open(const std::string& target) {
#ifdef _WIN32
  const auto cmd = openerCommand(target, true);
  intptr_t started =
      _spawnlp(_P_NOWAIT, cmd[0].c_str(), cmd[0].c_str(), cmd[1].c_str(), cmd[2].c_str(), nullptr);
  if (started == -1) return fail("Failed to start {}: {}", cmd[0], std::strerror(errno));
  return {};
#else
  const auto cmd = openerCommand(target, false);
  std::vector<char*> argv;
  // The pointers lead into the strings of `cmd`, which must stay alive and unchanged until the
  // spawn has returned.
  for (const auto& arg : cmd) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The answer to the question that follows is the operator's, not the handler's.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, hence strerror(rc) below and not errno.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail("Failed to start {}: {}", cmd[0], std::strerror(rc));
  // Shared by open() and the reaping thread: open() may return while the handler runs, and the
  // thread still needs a place to store the end.
  auto end = std::make_shared<HandlerEnd>();
  // Reaps the handler whenever it ends, also long after open() returned.
  std::thread([pid, end] {
    int status = 0;
    // A signal can interrupt the wait with EINTR; it is then repeated, so the child is still
    // reaped.
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    // Stored before the event is set, because open() reads the status as soon as the event wakes
    // it.
    end->status = status;
    end->ended.set();
  }).detach();
  // After a timeout the status is left unread, as the thread may still write it.
  if (!clock_.waitFor(end->ended, settle_)) return {};
  return handlerOutcome(cmd[0], end->status);
#endif
}

std::vector<std::string> openerCommand(const std::string& target, bool windows) {
  const std::string arg = target.starts_with("-") ? "./" + target : target;
  if (windows) return {"rundll32", "url.dll,FileProtocolHandler", arg};
  return {"xdg-open", arg};
}

Result<void> DesktopOpener::open(const std::string& target) {
#if !defined(_WIN32) && !defined(__APPLE__)
  auto set = [](const char* name) {
    // A variable that is set but empty counts as unset.
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
    return fail("no desktop to show it on: neither DISPLAY nor WAYLAND_DISPLAY is set");
#endif
  return inner_.open(target);
}

Opener& systemOpener() {
  static SystemOpener opener(systemClock(), settingSeconds(settings().openerSettleSeconds));
  return opener;
}

}  // namespace ferroxctl
