/*
 * Runs a program through posix_spawn and blocks until it has ended. The description is turned into
 * file actions for the standard streams and the folder, and into null-terminated argument and
 * environment arrays. Failing to start or to wait is an error, while a program that fails by
 * itself still gives a result, its status.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace ferroxctl {
namespace {

// Copies our environment without the names to be unset or replaced, then appends the replacements,
// so a replaced name does not appear twice. A name in both env and unset ends up set.
std::vector<std::string> environmentOf(const ChildProcess& child) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (child.env.contains(name) ||
        std::find(child.unset.begin(), child.unset.end(), name) != child.unset.end())
      continue;
    env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : child.env) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into `texts`, which must stay alive and unchanged until the spawn; the closing
// null marks the array's end.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// posix_spawn's file actions, released on every path.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

Result<int> runChildProcess(const ChildProcess& child) {
  if (child.argv.empty()) return fail("no program to run");
  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  // Without an output file both streams stay ours, and errorFile is not looked at.
  if (!child.outputFile.empty()) {
    posix_spawn_file_actions_addopen(&fa.actions, 1, child.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order they were added, so descriptor 1 is already the output file
    // when it is duplicated.
    if (child.errorFile.empty())
      posix_spawn_file_actions_adddup2(&fa.actions, 1, 2);
    else
      posix_spawn_file_actions_addopen(&fa.actions, 2, child.errorFile.c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  // Comes after the opens, so relative output paths are resolved in our folder, not the child's.
  if (!child.workingDir.empty())
    posix_spawn_file_actions_addchdir_np(&fa.actions, child.workingDir.c_str());
  std::vector<std::string> argv = child.argv, env = environmentOf(child);
  auto argp = pointersTo(argv), envp = pointersTo(env);
  pid_t pid;
  // posix_spawn returns the error number instead of setting errno, and does not search PATH.
  if (int rc = posix_spawn(&pid, argp[0], &fa.actions, nullptr, argp.data(), envp.data()); rc != 0)
    return fail("could not start {}: {}", child.argv.front(), std::strerror(rc));
  int status = 0;
  // A signal handled by our process can interrupt the wait, which is then taken up again.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return fail("waiting for {}: {}", child.argv.front(), std::strerror(errno));
  // SIGTERM (15) gives 143, the same as a program that exits with 143 by itself.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace ferroxctl
