/*
 * Joins cells into one CSV line, quoting only those that would otherwise be misread.
 */
#include "support/csv_writer.hpp"

namespace ferroxctl {

std::string csvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& cell = cells[i];
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
      line += cell;
      continue;
    }
    line += '"';
    for (char c : cell) {
      // Written ahead of the quote itself, so a"b becomes "a""b".
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += "\n";
  return line;
}

}  // namespace ferroxctl
