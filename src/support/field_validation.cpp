#include <fmt/format.h>

#include "support/field_rules.hpp"
#include "support/field_table.hpp"

// Validation of a record against its fields' rules, with the validator's lines.

namespace ferroxctl::fields {
namespace {

struct Place {
  std::string path;  // record, bases and fields by name: "DistributionList.MailBase.Email"
  std::string key;   // as the input writes it: "emailAliases[1]"
  JsonPath keyPath;
};

Place field(const Place& at, const Field& f, bool embedded) {
  if (embedded) return {at.path + "." + f.name, at.key, at.keyPath};
  const std::string& key = f.key.empty() ? f.name : f.key;
  Place out{at.path + "." + f.name, at.key.empty() ? key : at.key + "." + key, at.keyPath};
  out.keyPath.emplace_back(key);
  return out;
}

Place element(const Place& at, std::size_t i) {
  Place out{fmt::format("{}[{}]", at.path, i), fmt::format("{}[{}]", at.key, i), at.keyPath};
  out.keyPath.emplace_back(i);
  return out;
}

void violation(std::vector<Violation>& out, const Place& at, std::string_view name,
               std::string_view tag, const Field& f, std::optional<std::string> value) {
  Violation v;
  v.text = fmt::format("Key: '{}' Error:Field validation for '{}' failed on the '{}' tag", at.path,
                       name, tag);
  v.key = at.key;
  v.keyPath = at.keyPath;
  v.secret = (f.flags & Secret) != 0;
  if (!v.secret) v.value = std::move(value);
  out.push_back(std::move(v));
}

void validateInto(const Table& table, const void* object, const Place& at,
                  std::vector<Violation>& out);

void validateField(const Field& f, const void* v, const Place& at, std::vector<Violation>& out) {
  for (const Rule& r : f.rules)
    if (!rules::holds(r, f, v)) {
      std::optional<std::string> shown;
      if (f.kind == Field::Kind::Value) shown = f.type->print(v);
      violation(out, at, f.name, r.tag, f, std::move(shown));
      return;
    }
  if (f.kind == Field::Kind::Value && f.type->isList && !f.elementRules.empty()) {
    for (std::size_t i = 0, n = f.type->size(v); i < n; ++i) {
      const void* item = f.type->at(v, i);
      Scalar s = f.type->element->scalar(item);
      for (const Rule& r : f.elementRules)
        if (!rules::holdsScalar(r, s)) {
          violation(out, element(at, i), fmt::format("{}[{}]", f.name, i), r.tag, f,
                    f.type->element->print(item));
          break;
        }
    }
  }
  if (f.kind == Field::Kind::Record) validateInto(*f.table(), v, at, out);
  if (f.kind == Field::Kind::RecordList)
    for (std::size_t i = 0, n = f.listSize(v); i < n; ++i)
      validateInto(*f.table(), f.listAt(const_cast<void*>(v), i), element(at, i), out);
}

void validateInto(const Table& table, const void* object, const Place& at,
                  std::vector<Violation>& out) {
  for (const Field& f : table.fields) {
    bool embedded = f.kind == Field::Kind::Embedded;
    Place here = field(at, f, embedded);
    if (embedded)
      validateInto(*f.table(), f.of(object), here, out);
    else
      validateField(f, f.of(object), here, out);
  }
}

}  // namespace

std::vector<Violation> violations(const Table& table, const void* object) {
  std::vector<Violation> out;
  validateInto(table, object, Place{table.name, "", {}}, out);
  return out;
}

std::string describe(const Violation& v) {
  if (v.secret) return fmt::format("key {} (secret, not shown): {}", v.key, v.text);
  if (!v.value) return fmt::format("key {}: {}", v.key, v.text);
  return fmt::format("key {}, value {:?}: {}", v.key, *v.value, v.text);
}

std::vector<std::string> validate(const Table& table, const void* object) {
  std::vector<std::string> out;
  for (const auto& v : violations(table, object)) out.push_back(describe(v));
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
