/*
 * Starts programs with all three standard streams on pipes and collects their output and exit
 * status, beside small helpers for files, temporary directories and settings. Running to
 * completion and running beside the test share the same spawn and wait steps; they differ in who
 * drives the reading, a single poll loop or the test's own calls. In both cases the outputs are
 * read until they close before the process is reaped.
 */
#include "testing/process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cliupdater/updater/check_time.hpp"

extern char** environ;

namespace ferroxtest {

namespace {

struct Spawned {
  pid_t pid;
  int in, out, err;  // the parent's ends
};

Spawned spawn(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  std::vector<std::string> env = environmentFor(opts);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The streams now live on 0, 1 and 2. If the child kept in[1], it would hold a write end of
    // its own standard input and never see it end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execInChild(argv, opts.cwd, env);
  }
  // The parent must drop the child's ends too: with out[1] or err[1] still open here, reading
  // would never reach the end of the output after the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Makes a write to a program that has closed its input return an error instead of killing the
  // test process.
  signal(SIGPIPE, SIG_IGN);
  return {pid, in[1], out[0], err[0]};
}

// A normal exit gives its own code; a death by SIGKILL (9) gives 137.
int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::vector<std::string> environmentFor(const ProcessOptions& opts) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Removal comes before the additions, so a name listed in both `unsetEnv` and `env` ends up set.
  for (const auto& k : opts.unsetEnv) env.erase(k);
  for (const auto& [k, v] : opts.env) env[k] = v;
  std::vector<std::string> strings;
  for (const auto& [k, v] : env) strings.push_back(k + "=" + v);
  return strings;
}

// execve does not search PATH, so argv[0] must be a path. Failure leaves through _exit, which
// skips the exit handlers and stream buffers copied from the test process.
void execInChild(const std::vector<std::string>& argv, const std::string& cwd,
                 std::vector<std::string>& env) {
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  Spawned child = spawn(argv, opts);
  size_t written = 0;
  // With nothing to send, the input is closed at once so that the program sees its end. The -1
  // makes poll ignore that entry.
  if (opts.input.empty()) {
    close(child.in);
    child.in = -1;
  }
  ProcessResult r;
  pollfd fds[3] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}, {child.in, POLLOUT, 0}};
  int open = 2;
  // Watches both outputs in one poll, since draining one to its end first could leave the program
  // stuck on the other's full pipe. `open` counts the outputs still open; the loop also goes on
  // while input is left to send.
  while (open > 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        } else {
          (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
        }
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(fds[2].fd, opts.input.data() + written, opts.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A failed write drops the rest of the input, but the output is still collected.
      if (n <= 0 || written == opts.input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  r.status = waitFor(child.pid);
  return r;
}

StartedProcess::StartedProcess(const std::vector<std::string>& argv, const ProcessOptions& opts) {
  Spawned child = spawn(argv, opts);
  pid_ = child.pid;
  in_ = child.in;
  out_ = child.out;
  err_ = child.err;
}

// finish() sets pid_ to -1, so a process already reaped is not signalled here. Otherwise finish()
// also reaps the killed one and closes the pipes.
StartedProcess::~StartedProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    finish();
  }
}

bool StartedProcess::readSome(bool block) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  // Without this check, poll would wait out its whole limit on two descriptors that it ignores.
  if (out_ < 0 && err_ < 0) return false;
  // The limit only ends a test whose program hangs; no result depends on it.
  if (poll(fds, 2, block ? 120000 : 0) <= 0) return false;
  char buf[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n <= 0) {
      close(fds[i].fd);
      (i == 0 ? out_ : err_) = -1;
    } else {
      (i == 0 ? result_.out : result_.err).append(buf, static_cast<size_t>(n));
    }
  }
  return true;
}

// Searches all the output so far, so text split over two reads is found, and text printed before
// the call matches at once.
bool StartedProcess::waitForOutput(const std::string& text) {
  while (result_.out.find(text) == std::string::npos) {
    if (!readSome(true)) return false;
  }
  return true;
}

void StartedProcess::write(const std::string& input) {
  if (in_ >= 0 && ::write(in_, input.data(), input.size()) < 0) {
    close(in_);
    in_ = -1;
  }
}

void StartedProcess::signal(int sig) { kill(pid_, sig); }

// Closing the input first lets a program that reads to the end of its input finish.
ProcessResult StartedProcess::finish() {
  if (in_ >= 0) close(in_);
  in_ = -1;
  while (readSome(true)) {
  }
  if (pid_ > 0) result_.status = waitFor(pid_);
  pid_ = -1;
  return result_;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ferroxtest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string requiredEnv(const char* name) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset and falls back to the build's path.
  if (v && *v) return v;
  static const std::map<std::string, std::string> builtIn = {
      {"FERROXCTL_SANDBOX", FERROXCTL_SANDBOX},
      {"FERROXCTL_BIN", FERROXCTL_BIN},
      {"FERROXCTL_SANDBOX_BIN", FERROXCTL_SANDBOX_BIN},
      {"FERROX_SANDBOX_BIN", FERROX_SANDBOX_BIN},
      {"FERROXCTL_SOURCE_DIR", FERROXCTL_SOURCE_DIR},
      {"FERROXCTL_SANDBOX_STATE", FERROXCTL_SANDBOX_STATE},
      {"FERROXCTL_FILE_WRITER", FERROXCTL_FILE_WRITER},
  };
  if (auto it = builtIn.find(name); it != builtIn.end()) return it->second;
  throw std::runtime_error(std::string("environment variable not set: ") + name);
  return v;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  // Drops the file type bits: 0100644 for a regular file becomes 0644.
  return st.st_mode & 07777;
}

std::string freshUpdateCheckLine() {
  return "last_update_check: '" +
         ferroxctl::updater::FormatCheckTime(std::chrono::system_clock::now()) + "'\n";
}

}  // namespace ferroxtest
