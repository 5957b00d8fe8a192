// CSV files (membership export, guest and renewal files): whatever parses
// has as many cells in every row as in the header, and writing it back with
// RFC 4180 quoting parses to the same table; what does not parse names its
// place ("file F: line L, column C: …" or "no header line").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/csv.hpp"
#include "support/csv_writer.hpp"

namespace {

std::string quoted(const std::string& cell) {
  std::string out = "\"";
  for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string line(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + quoted(cells[i]);
  return out + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferroxctl;
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto table = parseCsv(input, "f.csv");
  if (!table) {
    const std::string& m = table.error().message;
    if (m != "file f.csv: no header line" && m.rfind("file f.csv: line ", 0) != 0) __builtin_trap();
    return 0;
  }
  std::size_t previous = 0;
  std::string again = line(table->header);
  for (const auto& row : table->rows) {
    if (row.cells.size() != table->header.size() || row.line <= previous) __builtin_trap();
    previous = row.line;
    again += line(row.cells);
  }
  auto reread = parseCsv(again, "f.csv");
  if (!reread || reread->header != table->header || reread->rows.size() != table->rows.size())
    __builtin_trap();
  for (std::size_t i = 0; i < table->rows.size(); ++i)
    if (reread->rows[i].cells != table->rows[i].cells) __builtin_trap();
  // The tool's own writer: every cell comes back, a formula one behind its
  // mark, and no cell it writes begins a formula.
  std::string written = csvLine(table->header);
  for (const auto& row : table->rows) written += csvLine(row.cells);
  auto own = parseCsv(written, "f.csv");
  if (!own || own->rows.size() != table->rows.size()) __builtin_trap();
  auto marked = [](const std::string& cell) {
    const bool formula =
        !cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos;
    return formula ? "'" + cell : cell;
  };
  for (std::size_t i = 0; i < table->rows.size(); ++i)
    for (std::size_t c = 0; c < table->header.size(); ++c)
      if (own->rows[i].cells[c] != marked(table->rows[i].cells[c])) __builtin_trap();
  return 0;
}
