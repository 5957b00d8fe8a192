// Writes the manual page ferroxctl(1) from the command tables (run by the
// build; the page is installed beside the program).
#include <fstream>
#include <iostream>

#include "commands/man_page.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ferroxctl-manpage OUTPUT\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << ferroxctl::manPage();
  out.close();
  if (!out) {
    std::cerr << "ferroxctl-manpage: could not write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
