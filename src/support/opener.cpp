#include "support/opener.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace ferroxctl {
namespace {

class SystemOpener : public Opener {
 public:
  Result<void> open(const std::string& target) override {
#ifdef _WIN32
    const auto cmd = openerCommand(target, true);
    intptr_t started = _spawnlp(_P_NOWAIT, cmd[0].c_str(), cmd[0].c_str(), cmd[1].c_str(),
                                cmd[2].c_str(), nullptr);
    if (started == -1) return fail("Failed to start {}: {}", cmd[0], std::strerror(errno));
    return {};
#else
    const auto cmd = openerCommand(target, false);
    std::vector<char*> argv;
    for (const auto& arg : cmd) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return fail("Failed to start {}: {}", cmd[0], std::strerror(rc));
    // Reap the opener whenever it ends, without making the caller wait for it.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return {};
#endif
  }
};

}  // namespace

std::vector<std::string> openerCommand(const std::string& target, bool windows) {
  const std::string arg = target.starts_with("-") ? "./" + target : target;
  if (windows) return {"rundll32", "url.dll,FileProtocolHandler", arg};
  return {"xdg-open", arg};
}

Result<void> DesktopOpener::open(const std::string& target) {
#if !defined(_WIN32) && !defined(__APPLE__)
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
    return fail("no desktop to show it on: neither DISPLAY nor WAYLAND_DISPLAY is set");
#endif
  return inner_.open(target);
}

Opener& systemOpener() {
  static SystemOpener opener;
  return opener;
}

}  // namespace ferroxctl
