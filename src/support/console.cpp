/*
 * Puts the process's standard streams and a string-backed substitute behind one interface, and
 * makes text fit to show on a terminal. Both consoles' out() goes through outOf, which consults a
 * per-thread pointer that CapturedOutput sets and restores, so a capture redirects output but
 * neither errors nor input. Prompted and secret reads end in readLine, which on POSIX waits for
 * input and an interrupt together.
 */
#include "support/console.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <sstream>

#ifndef _WIN32
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "support/interruption.hpp"

namespace ferroxctl {

std::string escapeControlCharacters(std::string_view s, bool keepLineBreaks) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because with a signed char every UTF-8 byte from 0x80 up would be negative and
    // pass for a control character below 0x20.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\n':
        out += keepLineBreaks ? "\n" : "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", c);
        } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned char>(s[++i]));
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

bool Console::readSecretLine(std::string_view, std::string& line) { return readLine(line); }
bool Console::readPromptedLine(std::string_view, std::string& line) { return readLine(line); }

namespace {

thread_local std::ostream* capturedOut = nullptr;

}  // namespace

std::ostream& Console::outOf(std::ostream& own) { return capturedOut ? *capturedOut : own; }

// Keeps the pointer it replaces, so an inner capture hands output back to the outer one. Captures
// must end in reverse order on the thread that made them, and the sink must outlive its capture.
CapturedOutput::CapturedOutput(std::ostream& sink) : previous_(capturedOut) { capturedOut = &sink; }
CapturedOutput::~CapturedOutput() { capturedOut = previous_; }

namespace {

class SystemConsole : public Console {
 public:
  // Standard output reaches a pipe or a log file line by line, as it reaches
  // a terminal: whoever watches a run sees each line when it happens.
  SystemConsole() { std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ); }
  std::ostream& out() override { return outOf(std::cout); }
  bool isTerminal() const override {
#ifdef _WIN32
    return false;
#else
    return isatty(STDOUT_FILENO) == 1;
#endif
  }
  std::ostream& err() override { return std::cerr; }
  bool readLine(std::string& line) override {
    std::cout.flush();
#ifdef _WIN32
    return static_cast<bool>(std::getline(std::cin, line));
#else
    return readInterruptibly(line);
#endif
  }
#ifndef _WIN32
  bool readSecretLine(std::string_view prompt, std::string& line) override {
    termios saved{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return readLine(line);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Echo is off before the prompt shows: what is typed once it shows is
    // never echoed, nor dropped by the flush (only what came before it is).
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::cerr << prompt << std::flush;
    const bool read = readLine(line);
    // Reached also when the read ended at an interrupt or end of input, so the terminal gets its
    // saved settings back either way.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
    return read;
  }
  bool readPromptedLine(std::string_view prompt, std::string& line) override {
    if (isatty(STDIN_FILENO)) std::cerr << prompt << std::flush;
    return readLine(line);
  }
#endif

 private:
#ifndef _WIN32
  // Reads standard input byte by byte (nothing else reads it, so no buffer
  // is bypassed) and gives up when an interrupt is caught meanwhile.
  static bool readInterruptibly(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, { interruptWakeFd(), POLLIN, 0 }};
      if (poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Tested before the input, so an interrupt wins over a line that is ready at the same time.
      if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) return false;
      char c;
      ssize_t n = read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      // A last line without a line end still counts: "ab" and then end of input gives true with
      // "ab", and the next call gives false.
      if (n <= 0) return any;
      any = true;
      if (c == '\n') return true;
      line += c;
    }
  }
#endif
};

}  // namespace

Console& systemConsole() {
  static SystemConsole console;
  return console;
}

struct StringConsole::Streams {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
};

StringConsole::StringConsole(std::string input) : streams_(new Streams) {
  streams_->in.str(std::move(input));
}
StringConsole::~StringConsole() { delete streams_; }
std::ostream& StringConsole::out() { return outOf(streams_->out); }
std::ostream& StringConsole::err() { return streams_->err; }
// Fails at once on empty input, since getline finds no character to extract.
bool StringConsole::readLine(std::string& line) {
  return static_cast<bool>(std::getline(streams_->in, line));
}
std::string StringConsole::output() const { return streams_->out.str(); }
std::string StringConsole::errors() const { return streams_->err.str(); }

}  // namespace ferroxctl
