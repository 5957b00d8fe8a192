/*
 * Checks an untyped object against a table and gathers one text line per violation. The walk
 * starts in validate with the table's name as path; validateInto extends the path field by field,
 * and validateField applies the rules and descends into nested records. All three append to one
 * vector, so a violation in one field does not stop the checks of its siblings.
 */
#include <fmt/format.h>

#include "support/field_rules.hpp"
#include "support/field_table.hpp"

// Validation of a record against its fields' rules, with the validator's lines.

namespace ferroxctl::fields {
namespace {

void violation(std::vector<std::string>& out, const std::string& path, std::string_view field,
               std::string_view tag) {
  out.push_back(fmt::format("Key: '{}' Error:Field validation for '{}' failed on the '{}' tag",
                            path, field, tag));
}

void validateInto(const Table& table, const void* object, const std::string& prefix,
                  std::vector<std::string>& out);

void validateField(const Field& f, const void* v, const std::string& path,
                   std::vector<std::string>& out) {
  // The first broken rule ends the work on this field: its element rules and nested records are
  // then not looked at.
  for (const Rule& r : f.rules)
    if (!rules::holds(r, f, v)) {
      violation(out, path, f.name, r.tag);
      return;
    }
  if (f.kind == Field::Kind::Value && f.type->isList && !f.elementRules.empty()) {
    for (std::size_t i = 0, n = f.type->size(v); i < n; ++i) {
      Scalar s = f.type->element->scalar(f.type->at(v, i));
      for (const Rule& r : f.elementRules)
        if (!rules::holdsScalar(r, s)) {
          std::string name = fmt::format("{}[{}]", f.name, i);
          violation(out, fmt::format("{}[{}]", path, i), name, r.tag);
          // Leaves the rule loop alone, so with elements 0 and 2 bad, both "[0]" and "[2]" get one
          // line.
          break;
        }
    }
  }
  if (f.kind == Field::Kind::Record) validateInto(*f.table(), v, path, out);
  if (f.kind == Field::Kind::RecordList)
    for (std::size_t i = 0, n = f.listSize(v); i < n; ++i)
      validateInto(*f.table(), f.listAt(const_cast<void*>(v), i), fmt::format("{}[{}]", path, i),
                   out);
}

void validateInto(const Table& table, const void* object, const std::string& prefix,
                  std::vector<std::string>& out) {
  for (const Field& f : table.fields) {
    std::string path = prefix + "." + f.name;
    // An embedded record is walked directly, so rules attached to the embedding field itself are
    // not applied.
    if (f.kind == Field::Kind::Embedded)
      validateInto(*f.table(), f.of(object), path, out);
    else
      validateField(f, f.of(object), path, out);
  }
}

}  // namespace

std::vector<std::string> validate(const Table& table, const void* object) {
  std::vector<std::string> out;
  validateInto(table, object, table.name, out);
  return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace ferroxctl::fields
