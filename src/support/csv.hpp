#pragma once

// Reading CSV files: comma-separated, RFC 4180 quoting, a header line, columns
// bound to a record's fields by header name (see fields::bindCsvHeader).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/field_table.hpp"

namespace ferroxctl {

/// One data row and the line of the file it starts on (1-based).
struct CsvRow {
  std::size_t line = 0;
  std::vector<std::string> cells;
};

/// A parsed CSV text: the header cells and the data rows.
struct CsvTable {
  std::vector<std::string> header;
  std::vector<CsvRow> rows;
};

/// Parses CSV text. Lines end with LF or CRLF; blank lines are skipped; a
/// leading UTF-8 byte order mark is dropped. Every row must have as many cells
/// as the header. Errors name the place: "file F: line L, column C: <reason>"
/// (the column counts characters from 1).
Result<CsvTable> parseCsv(std::string_view text, std::string_view file);

/// Records of one CSV file with the line each came from.
template <typename T>
struct CsvRecords {
  std::vector<T> records;
  std::vector<std::size_t> lines;
};

/// Binds the rows of a parsed table to records of T by header name (unknown
/// columns ignored). A cell that does not read fails with
/// "file F: line L: column "name": <reason>".
Result<void> bindCsvRows(const fields::Table& table, const CsvTable& csv, std::string_view file,
                         void* (*append)(void* out), void* out, std::vector<std::size_t>& lines);

/// Reads records of T from CSV text.
template <typename T>
Result<CsvRecords<T>> decodeCsvRecords(std::string_view text, std::string_view file) {
  auto csv = parseCsv(text, file);
  if (!csv) return std::unexpected(csv.error());
  CsvRecords<T> out;
  out.records.reserve(csv->rows.size());
  auto append = [](void* v) -> void* { return &static_cast<std::vector<T>*>(v)->emplace_back(); };
  if (auto bound = bindCsvRows(T::Fields(), *csv, file, append, &out.records, out.lines); !bound)
    return std::unexpected(bound.error());
  return out;
}

}  // namespace ferroxctl
