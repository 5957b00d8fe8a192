#include "support/csv_writer.hpp"

#include <string_view>

namespace ferroxctl {
namespace {

// The characters that make a spreadsheet read a cell as a formula.
bool startsAFormula(std::string_view cell) {
  return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

}  // namespace

std::string csvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    const std::string cell = startsAFormula(cells[i]) ? "'" + cells[i] : cells[i];
    // A row of one empty cell would be a blank line, which readers skip; a
    // byte order mark at the start of a file would be taken for the file's.
    const bool lone = cells.size() == 1 && cell.empty();
    const bool bom = cell.starts_with("\xEF\xBB\xBF");
    if (!lone && !bom && cell.find_first_of(",\"\r\n") == std::string::npos) {
      line += cell;
      continue;
    }
    line += '"';
    for (char c : cell) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += "\n";
  return line;
}

}  // namespace ferroxctl
