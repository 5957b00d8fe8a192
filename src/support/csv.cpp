/*
 * Parses CSV text in one forward pass and binds the resulting rows to records. The parser works in
 * layers: parse() takes records, record() takes fields, and all of them move one shared cursor
 * with its line and column, so errors can name the place. The first malformed spot ends the parse
 * and no partial table is returned. Binding is a second step that knows the record type only
 * through its field table and an append callback.
 */
#include "support/csv.hpp"

namespace ferroxctl {
namespace {

// Walks the text once, keeping the line and column of the next character.
class CsvParser {
 public:
  CsvParser(std::string_view text, std::string_view file) : text_(text), file_(file) {
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
  }

  Result<CsvTable> parse() {
    CsvTable out;
    bool haveHeader = false;
    while (pos_ < text_.size()) {
      if (atLineEnd()) {  // a blank line
        skipLineEnd();
        continue;
      }
      // Taken before record() runs, because a quoted cell may hold line breaks and leave line_
      // further down than where the row began.
      const std::size_t startLine = line_;
      auto cells = record();
      if (!cells) return std::unexpected(cells.error());
      if (!haveHeader) {
        out.header = std::move(*cells);
        haveHeader = true;
        continue;
      }
      if (cells->size() != out.header.size())
        return failAt(
            startLine, lastRecordEnd_,
            fmt::format("the row has {} fields, the header {}", cells->size(), out.header.size()));
      out.rows.push_back(CsvRow{startLine, std::move(*cells)});
    }
    if (!haveHeader) return fail("file {}: no header line", file_);
    return out;
  }

 private:
  std::unexpected<Error> failAt(std::size_t line, std::size_t column, std::string_view reason) {
    return fail("file {}: line {}, column {}: {}", file_, line, column, reason);
  }

  bool atLineEnd() const {
    // Needs pos_ < text_.size(). A "\r" without a following "\n" is ordinary cell text, not a line
    // end.
    return text_[pos_] == '\n' ||
           (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n');
  }
  void skipLineEnd() {
    // Call only when atLineEnd() holds: a "\r" here is then known to have its "\n", so skipping
    // two stays inside the text.
    pos_ += text_[pos_] == '\r' ? 2 : 1;
    ++line_;
    column_ = 1;
  }
  void advance() {
    const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
    // UTF-8 continuation bytes have the form 10xxxxxx and do not move the column: the two bytes of
    // "ü" count as one.
    if ((c & 0xC0) != 0x80) ++column_;  // count characters, not bytes
    if (c == '\n') {
      ++line_;
      column_ = 1;
    }
  }

  // One record up to and including its line end (or the end of the text).
  Result<std::vector<std::string>> record() {
    std::vector<std::string> cells;
    while (true) {
      auto cell = field();
      if (!cell) return std::unexpected(cell.error());
      cells.push_back(std::move(*cell));
      if (pos_ >= text_.size()) {
        lastRecordEnd_ = column_;
        return cells;
      }
      // Going round again even when the comma was the last character gives the empty final cell:
      // "3," yields "3" and "".
      if (text_[pos_] == ',') {
        advance();
        continue;
      }
      lastRecordEnd_ = column_;
      skipLineEnd();  // field() stops only at a comma or a line end
      return cells;
    }
  }

  Result<std::string> field() {
    if (pos_ < text_.size() && text_[pos_] == '"') return quotedField();
    std::string cell;
    while (pos_ < text_.size() && text_[pos_] != ',' && !atLineEnd()) {
      if (text_[pos_] == '"')
        return failAt(line_, column_, "a quote inside a field that does not start with one");
      cell += text_[pos_];
      advance();
    }
    return cell;
  }

  Result<std::string> quotedField() {
    // Kept for the unclosed case, which is only noticed at the end of the text, possibly many
    // lines below the opening quote.
    const std::size_t openLine = line_, openColumn = column_;
    advance();
    std::string cell;
    while (true) {
      if (pos_ >= text_.size())
        return failAt(openLine, openColumn, "the quoted field is never closed");
      if (text_[pos_] != '"') {
        cell += text_[pos_];
        advance();
        continue;
      }
      // A quote is judged by what follows it. In "hi""" the first two of the closing three give
      // one quote character and the third ends the field.
      advance();
      if (pos_ < text_.size() && text_[pos_] == '"') {  // "" stands for one quote
        cell += '"';
        advance();
        continue;
      }
      if (pos_ >= text_.size() || text_[pos_] == ',' || atLineEnd()) return cell;
      return failAt(line_, column_, "text after the closing quote of a field");
    }
  }

  std::string_view text_;
  std::string_view file_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  std::size_t lastRecordEnd_ = 1;
};

}  // namespace

Result<CsvTable> parseCsv(std::string_view text, std::string_view file) {
  return CsvParser(text, file).parse();
}

Result<void> bindCsvRows(const fields::Table& table, const CsvTable& csv, std::string_view file,
                         void* (*append)(void* out), void* out, std::vector<std::size_t>& lines) {
  const fields::CsvColumns columns = fields::bindCsvHeader(table, csv.header);
  for (const CsvRow& row : csv.rows) {
    // The pointer is used only until the next append, so the callback may return an element of a
    // growing vector.
    void* record = append(out);
    if (auto e = fields::readCsvRow(columns, csv.header, record, row.cells)) {
      // get_if on a null pointer gives null, so an error with an empty path is reported with an
      // empty column name.
      const auto* name = std::get_if<std::string>(e->path.empty() ? nullptr : &e->path.front());
      return fail("file {}: line {}: column \"{}\": {}", file, row.line, name ? *name : "",
                  e->reason);
    }
    lines.push_back(row.line);
  }
  return {};
}

}  // namespace ferroxctl
