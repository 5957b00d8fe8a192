#include "commands/program.hpp"

#include <ostream>
#include <string_view>

#include "support/console.hpp"

namespace ferroxctl {

// Placeholder frame until the command tree lands.
int runProgram(int argc, char** argv, Console& console) {
  if (argc > 1 && std::string_view(argv[1]) == "version") {
    console.out() << "ferroxctl: 0.0.2\n";
    return 0;
  }
  console.err() << "ferroxctl: command tree not built yet\n";
  return 1;
}

}  // namespace ferroxctl
