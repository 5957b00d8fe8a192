/*
 * Escapes control characters in text and provides two consoles, one on the process's standard
 * streams and one on in-memory strings whose output can be read back.
 */
#include "support/console.hpp"

#include <fmt/format.h>

#include <iostream>
#include <sstream>

namespace ferroxctl {

std::string escapeControlCharacters(std::string_view s, bool keepLineBreaks) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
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
          // Covers the remaining C0 controls and DEL: an ESC byte becomes \x1b.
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
namespace {

class SystemConsole : public Console {
 public:
  std::ostream& out() override { return std::cout; }
  std::ostream& err() override { return std::cerr; }
  bool readLine(std::string& line) override {
    // A prompt without a line break must be visible before the read blocks.
    std::cout.flush();
    return static_cast<bool>(std::getline(std::cin, line));
  }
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

// The Streams object is owned through a raw pointer and freed by the destructor.
StringConsole::StringConsole(std::string input) : streams_(new Streams) {
  streams_->in.str(std::move(input));
}
StringConsole::~StringConsole() { delete streams_; }
std::ostream& StringConsole::out() { return streams_->out; }
std::ostream& StringConsole::err() { return streams_->err; }
// A last line without a line break still counts: input "a\nb" gives a, then b, then false.
bool StringConsole::readLine(std::string& line) {
  return static_cast<bool>(std::getline(streams_->in, line));
}
std::string StringConsole::output() const { return streams_->out.str(); }
std::string StringConsole::errors() const { return streams_->err.str(); }

}  // namespace ferroxctl
