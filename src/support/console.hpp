#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace ferroxctl {

/// Standard input and output of a command. Abstract so prompts and output can
/// be scripted and read back in tests.
class Console {
 public:
  virtual ~Console() = default;
  /// Standard output: progress, prompts, messages.
  virtual std::ostream& out() = 0;
  /// Standard error: only the parser's usage reports and a few refusals.
  virtual std::ostream& err() = 0;
  /// Reads one line without its line end (a trailing "\r" is kept). Returns
  /// false at end of input or on a read error.
  virtual bool readLine(std::string& line) = 0;
  /// Reads one line that must not be shown (a password). On a terminal the
  /// prompt is printed and the typing is not echoed; otherwise the line is
  /// read as readLine reads it, without a prompt.
  virtual bool readSecretLine(std::string_view prompt, std::string& line);
  /// Reads one line after `prompt`, shown (on standard error) only when
  /// standard input is a terminal: whoever types sees what is asked, and a
  /// piped value reads as readLine reads it.
  virtual bool readPromptedLine(std::string_view prompt, std::string& line);
  /// Whether out() reaches a terminal (a line may then be rewritten in place).
  virtual bool isTerminal() const { return false; }

 protected:
  /// What out() returns: the calling thread's capture (CapturedOutput) if
  /// there is one, else `own`. Every console's out() goes through it.
  static std::ostream& outOf(std::ostream& own);
};

/// While one is alive, everything the thread that made it writes to any
/// console's out() goes to `sink` instead: a worker of a parallel run keeps
/// the lines of its change together, whatever part of the program writes
/// them, and the run prints them in one piece when the change is done.
/// Other threads are not affected; captures nest.
class CapturedOutput {
 public:
  explicit CapturedOutput(std::ostream& sink);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

 private:
  std::ostream* previous_;
};

/// `s` as it may be shown on a terminal: control characters (C0, DEL and the
/// UTF-8 forms of C1) written as escapes (\r, \t, \x1b, \u009b), so no text
/// from outside can move the cursor or talk to the terminal. Line breaks are
/// escaped too unless `keepLineBreaks`.
std::string escapeControlCharacters(std::string_view s, bool keepLineBreaks = false);

/// The process's real standard streams.
Console& systemConsole();

/// `inner` with its standard output turned to its standard error, for what
/// a command prints beside a document it writes to standard output (JSON,
/// YAML): the document stays clean. Input is `inner`'s.
class AsideConsole : public Console {
 public:
  explicit AsideConsole(Console& inner) : inner_(inner) {}
  std::ostream& out() override { return inner_.err(); }
  std::ostream& err() override { return inner_.err(); }
  bool readLine(std::string& line) override { return inner_.readLine(line); }
  bool readSecretLine(std::string_view prompt, std::string& line) override {
    return inner_.readSecretLine(prompt, line);
  }
  bool readPromptedLine(std::string_view prompt, std::string& line) override {
    return inner_.readPromptedLine(prompt, line);
  }

 private:
  Console& inner_;
};

/// A console over strings, for tests: input is given up front, output is kept.
class StringConsole : public Console {
 public:
  explicit StringConsole(std::string input = "");
  ~StringConsole() override;
  std::ostream& out() override;
  std::ostream& err() override;
  bool readLine(std::string& line) override;
  /// Everything written to out() so far.
  std::string output() const;
  /// Everything written to err() so far.
  std::string errors() const;

 private:
  struct Streams;
  Streams* streams_;
};

}  // namespace ferroxctl
