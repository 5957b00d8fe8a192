#pragma once

#include <string>
#include <vector>

#include "testing/process.hpp"

namespace ferroxtest {

/// A program running on a pseudo-terminal of its own, as an operator's
/// shell runs it: standard input, output and error are the terminal, which
/// echoes what is typed unless the program turns echo off, and turns each
/// line feed the program writes into "\r\n". Tests act on what it shows,
/// never on time: every wait is for text, with a limit that only ends a hung
/// test. Killed on destruction if still running.
class TerminalProcess {
 public:
  TerminalProcess(const std::vector<std::string>& argv, const ProcessOptions& opts = {});
  ~TerminalProcess();
  TerminalProcess(const TerminalProcess&) = delete;
  TerminalProcess& operator=(const TerminalProcess&) = delete;
  /// Reads until the terminal shows `text` after what the previous wait
  /// found (a line feed in `text` stands for the terminal's "\r\n"); false
  /// when the program ended (or hung for minutes) first.
  bool waitFor(const std::string& text);
  /// Types `keys` as at the keyboard ("\n" is the Enter key).
  void type(const std::string& keys);
  /// Everything the terminal was sent so far, byte for byte.
  const std::string& shown() const { return shown_; }
  /// shown() with the terminal's "\r\n" line ends as "\n".
  std::string lines() const;
  /// Whether the terminal echoes what is typed, as the program left it.
  bool echoing() const;
  /// Reads the rest and waits for the end; its exit status, or 128+signal.
  int finish();
  int pid() const { return pid_; }

 private:
  bool readSome();
  int pid_ = -1, master_ = -1;
  bool ended_ = false;  // the program's side of the terminal is closed
  std::string shown_;
  size_t found_ = 0;  // where the previous wait's text ended
  int status_ = -1;
};

}  // namespace ferroxtest
