/*
 * Moves records to and from CSV cells through the value fields of a table, with embedded bases
 * flattened. For reading, a header is bound to fields first, then rows are decoded through that
 * binding. Header and row writers walk the same filtered list, so their cells line up.
 */
#include "support/field_table.hpp"
#include "support/text.hpp"

// CSV rows of a table's value fields: binding a header, reading and writing rows.

namespace ferroxctl::fields {

CsvColumns bindCsvHeader(const Table& table, const std::vector<std::string>& header) {
  std::vector<FlatField> values;
  for (auto& f : flatFields(table))
    if (f.field->kind == Field::Kind::Value) values.push_back(std::move(f));
  CsvColumns out;
  for (const std::string& cell : header) {
    std::string_view name = trimBlanks(cell);
    std::string lower = lowerAscii(name);
    const FlatField* match = nullptr;
    // The loop runs to the end, so a later field with the same exact key wins; the pass without
    // case keeps the first.
    for (const auto& f : values)
      if (f.field->key == name) match = &f;
    if (!match)
      for (const auto& f : values)
        if (!match && lowerAscii(f.field->key) == lower) match = &f;
    // Unknown names still take a slot, which keeps column i in step with cell i of a row.
    out.columns.push_back(match ? std::optional<FlatField>(*match) : std::nullopt);
  }
  return out;
}

std::optional<DecodeError> readCsvRow(const CsvColumns& columns,
                                      const std::vector<std::string>& header, void* object,
                                      const std::vector<std::string>& row) {
  for (std::size_t i = 0; i < columns.columns.size() && i < row.size(); ++i) {
    const auto& c = columns.columns[i];
    if (!c) continue;
    // Stops at the first bad cell; cells to its left are already stored in `object`.
    if (auto reason = c->field->type->fromCell(row[i], c->of(object)))
      return DecodeError{{std::string(trimBlanks(header[i]))}, std::move(*reason)};
  }
  return std::nullopt;
}

std::vector<std::string> csvHeader(const Table& table, CsvNames names) {
  std::vector<std::string> out;
  for (const auto& f : flatFields(table))
    if (f.field->kind == Field::Kind::Value)
      out.push_back(names == CsvNames::Keys ? f.field->key : f.field->name);
  return out;
}

std::vector<std::string> csvRow(const Table& table, const void* object) {
  std::vector<std::string> out;
  for (const auto& f : flatFields(table))
    if (f.field->kind == Field::Kind::Value) out.push_back(f.field->type->toCell(f.of(object)));
  return out;
}

}  // namespace ferroxctl::fields
