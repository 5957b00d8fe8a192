#include "support/opener.hpp"

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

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
    intptr_t rc = _spawnlp(_P_NOWAIT, "rundll32", "rundll32", "url.dll,FileProtocolHandler",
                           target.c_str(), nullptr);
    if (rc == -1) return fail("exec: \"rundll32\": {}", std::strerror(errno));
    return {};
#else
#ifdef __APPLE__
    const char* program = "open";
#else
    const char* program = "xdg-open";
#endif
    std::vector<char*> argv = {const_cast<char*>(program), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return fail("exec: \"{}\": {}", program, std::strerror(rc));
    // The handler may outlive the caller's interest; reap it in the background.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return {};
#endif
  }
};

}  // namespace

Opener& systemOpener() {
  static SystemOpener opener;
  return opener;
}

}  // namespace ferroxctl
