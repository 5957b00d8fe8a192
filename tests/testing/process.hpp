#pragma once

#include <map>
#include <string>
#include <vector>

namespace ferroxtest {

struct ProcessResult {
  int status = -1;  // exit status, or 128+signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string input;                       // written to standard input, then closed
  std::string cwd;                         // empty: the test's working directory
  std::map<std::string, std::string> env;  // added to (or replacing in) the test's environment
  std::vector<std::string> unsetEnv;       // removed from the environment
};

/// The test's environment with the changes `opts` names, as "NAME=value".
std::vector<std::string> environmentFor(const ProcessOptions& opts);
/// In a child just forked: goes to `cwd` (unless empty) and runs `argv`
/// with `env`; ends the child with 126 or 127 where that fails.
[[noreturn]] void execInChild(const std::vector<std::string>& argv, const std::string& cwd,
                              std::vector<std::string>& env);

/// Runs `argv` to completion and returns its status and output.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& opts = {});

/// A program running beside the test, for tests that act on what it prints
/// (answer a prompt, send a signal at a given line). Killed on destruction
/// if still running.
class StartedProcess {
 public:
  StartedProcess(const std::vector<std::string>& argv, const ProcessOptions& opts = {});
  ~StartedProcess();
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  /// Reads its output until standard output holds `text`; false when the
  /// program ended (or hung for minutes) first.
  bool waitForOutput(const std::string& text);
  /// Standard output so far.
  const std::string& out() const { return result_.out; }
  /// Writes to its standard input.
  void write(const std::string& input);
  void signal(int sig);
  int pid() const { return pid_; }
  /// Closes its input, reads the rest and waits for its end.
  ProcessResult finish();

 private:
  bool readSome(bool block);
  int pid_ = -1, in_ = -1, out_ = -1, err_ = -1;
  ProcessResult result_;
};

/// A fresh directory under the system's temporary directory, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() joined with `rel`.
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

/// A path the build knows (program, source or sandbox location; see the test
/// definitions in CMakeLists.txt), or any environment variable, which wins.
std::string requiredEnv(const char* name);
/// Whole content of a file ("" if it can't be read).
std::string slurp(const std::string& path);
/// Writes `content` to `path`, creating parent directories.
void spit(const std::string& path, const std::string& content);
/// The permission bits of `path` (setuid, setgid and sticky included), or 0
/// when it does not exist.
unsigned modeOf(const std::string& path);

/// A configuration line "last_update_check: <now>" that makes the daily update
/// check stand still for 24 hours, so a run neither rewrites config.yaml at
/// start-up nor asks any update server (end it with your other keys).
std::string freshUpdateCheckLine();

}  // namespace ferroxtest
