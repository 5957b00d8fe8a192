#include "support/console.hpp"

#include <iostream>
#include <sstream>

namespace ferroxctl {
namespace {

class SystemConsole : public Console {
 public:
  std::ostream& out() override { return std::cout; }
  std::ostream& err() override { return std::cerr; }
  bool readLine(std::string& line) override {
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

StringConsole::StringConsole(std::string input) : streams_(new Streams) {
  streams_->in.str(std::move(input));
}
StringConsole::~StringConsole() { delete streams_; }
std::ostream& StringConsole::out() { return streams_->out; }
std::ostream& StringConsole::err() { return streams_->err; }
bool StringConsole::readLine(std::string& line) {
  return static_cast<bool>(std::getline(streams_->in, line));
}
std::string StringConsole::output() const { return streams_->out.str(); }
std::string StringConsole::errors() const { return streams_->err.str(); }

}  // namespace ferroxctl
