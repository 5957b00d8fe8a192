#include "support/field_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/field_rules.hpp"
#include "support/text.hpp"

namespace ferroxctl::fields {

// ---- times ------------------------------------------------------------------

std::string formatRfc3339(const TimePoint& t) { return t ? ferroxctl::formatRfc3339(*t) : ""; }

// ---- value helpers ----------------------------------------------------------

namespace detail {

std::string describeJson(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return "text " + v.dump();
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number " + v.dump();
    case Json::value_t::object:
      return "a mapping";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::null:
      return "nothing";
    default:
      return "a value";
  }
}

std::string enumName(std::span<const EnumName> names, std::int64_t value) {
  for (const auto& n : names)
    if (n.value == value) return std::string(n.name);
  return std::to_string(value);
}

std::optional<std::int64_t> enumValue(std::span<const EnumName> names, std::string_view name) {
  for (const auto& n : names)
    if (n.name == name) return n.value;
  return std::nullopt;
}

std::optional<std::string> decodeInteger(const Json& in, std::int64_t min, std::uint64_t max,
                                         std::int64_t& out) {
  if (in.is_number_unsigned()) {
    auto u = in.get<std::uint64_t>();
    if (u > max) return "number " + in.dump() + " is too large";
    out = static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (in.is_number_integer()) {
    auto i = in.get<std::int64_t>();
    if (i < min) return "number " + in.dump() + " is too small";
    if (i > 0 && static_cast<std::uint64_t>(i) > max)
      return "number " + in.dump() + " is too large";
    out = i;
    return std::nullopt;
  }
  return "expected a whole number, found " + describeJson(in);
}

std::optional<std::string> integerFromCell(std::string_view c, std::int64_t min, std::uint64_t max,
                                           std::int64_t& out) {
  if (c.empty()) {
    out = 0;
    return std::nullopt;
  }
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), v);
  if (ec != std::errc() || end != c.data() + c.size() || v < min ||
      (v > 0 && static_cast<std::uint64_t>(v) > max))
    return "expected a whole number, found \"" + std::string(c) + "\"";
  out = v;
  return std::nullopt;
}

std::string printList(const ValueType& list, const void* value) {
  std::string out = "[";
  for (std::size_t i = 0, n = list.size(value); i < n; ++i) {
    if (i) out += ' ';
    out += list.element->print(list.at(value, i));
  }
  return out + "]";
}

std::string listToCell(const ValueType& list, const void* value) {
  return list.encode(value).dump();
}

std::optional<std::string> listFromCell(const ValueType& list, std::string_view cell, void* value) {
  if (cell.empty()) {
    list.resize(value, 0);
    return std::nullopt;
  }
  Json in = Json::parse(cell, nullptr, false);
  if (in.is_discarded() || !in.is_array())
    return "expected a JSON list, found \"" + std::string(cell) + "\"";
  std::size_t bad = 0;
  return decodeList(list, in, value, &bad);
}

std::optional<std::string> decodeList(const ValueType& list, const Json& in, void* value,
                                      std::size_t* badIndex) {
  if (!in.is_array()) return "expected a list, found " + describeJson(in);
  list.resize(value, in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i].is_null()) continue;
    if (auto e = list.element->decode(in[i], list.atMut(value, i), nullptr)) {
      *badIndex = i;
      return e;
    }
  }
  return std::nullopt;
}

}  // namespace detail

// ---- tables -----------------------------------------------------------------

struct Table::Index {
  struct Leaf {
    const Field* field;
    std::vector<const Field*> bases;
    std::string lowerKey;
  };
  std::vector<Leaf> leaves;
};

Table::Table(std::string n, std::vector<Field> f) : name(std::move(n)), fields(std::move(f)) {}
Table::~Table() = default;

namespace {

void collectLeaves(const Table& table, std::vector<const Field*>& bases,
                   std::vector<Table::Index::Leaf>& out) {
  for (const Field& f : table.fields) {
    if (f.kind == Field::Kind::Embedded) {
      bases.push_back(&f);
      collectLeaves(*f.table(), bases, out);
      bases.pop_back();
    } else {
      out.push_back({&f, bases, lowerAscii(f.key)});
    }
  }
}

void* resolve(void* top, const std::vector<const Field*>& bases, const Field& f) {
  for (const Field* b : bases) top = b->of(top);
  return f.of(top);
}

}  // namespace

const Table::Index& Table::index() const {
  std::call_once(indexed_, [this] {
    auto idx = std::make_unique<Index>();
    std::vector<const Field*> bases;
    collectLeaves(*this, bases, idx->leaves);
    index_ = std::move(idx);
  });
  return *index_;
}

const void* FlatField::of(const void* top) const {
  return resolve(const_cast<void*>(top), bases, *field);
}
void* FlatField::of(void* top) const { return resolve(top, bases, *field); }

std::vector<FlatField> flatFields(const Table& table) {
  std::vector<FlatField> out;
  for (const auto& leaf : table.index().leaves) out.push_back({leaf.field, leaf.bases});
  return out;
}

// ---- CSV ----------------------------------------------------------------------

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

CsvColumns bindCsvHeader(const Table& table, const std::vector<std::string>& header) {
  std::vector<FlatField> values;
  for (auto& f : flatFields(table))
    if (f.field->kind == Field::Kind::Value) values.push_back(std::move(f));
  CsvColumns out;
  for (const std::string& cell : header) {
    std::string_view name = trimBlanks(cell);
    std::string lower = lowerAscii(name);
    const FlatField* match = nullptr;
    for (const auto& f : values)
      if (f.field->key == name) match = &f;
    if (!match)
      for (const auto& f : values)
        if (!match && lowerAscii(f.field->key) == lower) match = &f;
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

// ---- encoding ---------------------------------------------------------------

namespace {}  // namespace

bool leftOutOfForm(const Field& f, const void* value, Secrets secrets) {
  if ((f.flags & Secret) && secrets == Secrets::Omit) return true;
  if (f.flags & AlwaysWritten) return false;
  if (f.kind == Field::Kind::Value) return f.type->isEmpty(value);
  if (f.kind == Field::Kind::RecordList) return f.listSize(value) == 0;
  return false;
}

namespace {

enum class Form { File, Inspection, Tree };

void encodeInto(const Table& table, const void* object, Secrets secrets, Form form, Json& out);

Json encodeRecord(const Table& table, const void* object, Secrets secrets, Form form) {
  Json out = Json::object();
  encodeInto(table, object, secrets, form, out);
  return out;
}

void encodeInto(const Table& table, const void* object, Secrets secrets, Form form, Json& out) {
  for (const Field& f : table.fields) {
    const void* v = f.of(object);
    if (f.kind == Field::Kind::Embedded) {
      if (form == Form::File)
        encodeInto(*f.table(), v, secrets, form, out);
      else
        out[form == Form::Tree ? f.name : f.inspectKey] =
            encodeRecord(*f.table(), v, secrets, form);
      continue;
    }
    if (form != Form::Tree && leftOutOfForm(f, v, secrets)) continue;
    const std::string& key = form == Form::File   ? f.key
                             : form == Form::Tree ? f.name
                                                  : f.inspectKey;
    switch (f.kind) {
      case Field::Kind::Value:
        out[key] = f.type->encode(v);
        break;
      case Field::Kind::Record:
        out[key] = encodeRecord(*f.table(), v, secrets, form);
        break;
      case Field::Kind::RecordList: {
        Json list = Json::array();
        for (std::size_t i = 0, n = f.listSize(v); i < n; ++i)
          list.push_back(
              encodeRecord(*f.table(), f.listAt(const_cast<void*>(v), i), secrets, form));
        out[key] = std::move(list);
        break;
      }
      case Field::Kind::Embedded:
        break;
    }
  }
}

}  // namespace

Json encodeFileForm(const Table& table, const void* object, Secrets secrets) {
  return encodeRecord(table, object, secrets, Form::File);
}

Json encodeInspectionForm(const Table& table, const void* object, Secrets secrets) {
  return encodeRecord(table, object, secrets, Form::Inspection);
}

Json fieldTree(const Table& table, const void* object) {
  return encodeRecord(table, object, Secrets::Include, Form::Tree);
}

bool isSecretPath(const Table& table, std::span<const std::string> path) {
  if (path.empty()) return false;
  for (const Field& f : table.fields) {
    if (f.name != path.front()) continue;
    if (f.flags & Secret) return true;
    auto rest = path.subspan(1);
    switch (f.kind) {
      case Field::Kind::Value:
        return false;
      case Field::Kind::Embedded:
      case Field::Kind::Record:
        return isSecretPath(*f.table(), rest);
      case Field::Kind::RecordList:
        // An element's index may follow the list's name.
        if (!rest.empty() && !rest.front().empty() &&
            rest.front().find_first_not_of("0123456789") == std::string::npos)
          rest = rest.subspan(1);
        return isSecretPath(*f.table(), rest);
    }
  }
  return false;
}

// ---- decoding ---------------------------------------------------------------

void DecodeError::prepend(std::size_t index) {
  path.insert(path.begin(), JsonPath::value_type(index));
}
void DecodeError::prepend(const std::string& key) {
  path.insert(path.begin(), JsonPath::value_type(key));
}

namespace {

std::optional<DecodeError> decodeValue(const Field& f, void* target, const Json& v) {
  switch (f.kind) {
    case Field::Kind::Value: {
      std::size_t bad = SIZE_MAX;
      if (auto reason = f.type->decode(v, target, &bad)) {
        DecodeError e{{}, std::move(*reason)};
        if (bad != SIZE_MAX) e.path.push_back(bad);
        return e;
      }
      return std::nullopt;
    }
    case Field::Kind::Record:
      return decode(*f.table(), target, v);
    case Field::Kind::RecordList: {
      if (!v.is_array())
        return DecodeError{{}, "expected a list, found " + detail::describeJson(v)};
      f.listResize(target, 0);
      f.listResize(target, v.size());
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (auto e = decode(*f.table(), f.listAt(target, i), v[i])) {
          e->prepend(i);
          return e;
        }
      }
      return std::nullopt;
    }
    case Field::Kind::Embedded:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DecodeError> decode(const Table& table, void* object, const Json& in) {
  if (in.is_null()) return std::nullopt;
  if (!in.is_object())
    return DecodeError{{}, "expected a mapping, found " + detail::describeJson(in)};
  const auto& leaves = table.index().leaves;
  // 2: bound by an exact key, 1: by a key differing in case only.
  std::vector<std::uint8_t> boundBy(leaves.size(), 0);
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& key = it.key();
    std::size_t match = leaves.size();
    std::uint8_t strength = 2;
    for (std::size_t i = 0; i < leaves.size(); ++i)
      if (leaves[i].field->key == key) {
        match = i;
        break;
      }
    if (match == leaves.size()) {
      strength = 1;
      for (std::size_t i = 0; i < leaves.size(); ++i)
        if (equalsIgnoringCase(key, leaves[i].lowerKey)) {
          match = i;
          break;
        }
    }
    if (match == leaves.size() || boundBy[match] > strength) continue;
    boundBy[match] = strength;
    if (it.value().is_null()) continue;
    const auto& leaf = leaves[match];
    if (auto e = decodeValue(*leaf.field, resolve(object, leaf.bases, *leaf.field), it.value())) {
      e->prepend(key);
      return e;
    }
  }
  return std::nullopt;
}

// ---- validation -------------------------------------------------------------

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

// ---- printouts --------------------------------------------------------------

namespace {

void printInto(const Table& table, const void* object, const PrintOptions& o, std::string& out) {
  out += '{';
  bool first = true;
  for (const Field& f : table.fields) {
    if ((f.flags & Secret) && o.secrets == Secrets::Omit) continue;
    if (!first) out += ' ';
    first = false;
    if (o.names) {
      out += f.name;
      out += ':';
    }
    const void* v = f.of(object);
    switch (f.kind) {
      case Field::Kind::Value:
        out += f.type->print(v);
        break;
      case Field::Kind::Embedded:
      case Field::Kind::Record:
        printInto(*f.table(), v, o, out);
        break;
      case Field::Kind::RecordList:
        out += '[';
        for (std::size_t i = 0, n = f.listSize(v); i < n; ++i) {
          if (i) out += ' ';
          printInto(*f.table(), f.listAt(const_cast<void*>(v), i), o, out);
        }
        out += ']';
        break;
    }
  }
  out += '}';
}

}  // namespace

std::string printLine(const Table& table, const void* object, PrintOptions options) {
  std::string out;
  printInto(table, object, options, out);
  return out;
}

}  // namespace ferroxctl::fields
