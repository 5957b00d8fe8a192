/*
 * Flattens a table into leaves and binds JSON objects to records through them. Table::index builds
 * the leaves once, on first use, noting for each field the embedded bases that lead to it; decode
 * matches keys against the leaves, and resolve follows the bases to the member's address. decode
 * and decodeValue call each other for nested records, and on failure each level puts its key or
 * list position in front of the error path.
 */
#include "support/field_table.hpp"

#include <algorithm>

#include "support/text.hpp"

// The tables themselves and binding JSON to them. The other generic
// operations: field_values.cpp (value types), field_encoding.cpp (forms and
// printouts), field_validation.cpp, field_csv.cpp.

namespace ferroxctl::fields {

// ---- times ------------------------------------------------------------------

std::string formatRfc3339(const TimePoint& t) { return t ? ferroxctl::formatRfc3339(*t) : ""; }

// ---- tables -----------------------------------------------------------------

struct Table::Index {
  // The pointers refer to elements of Table::fields, here or in a base's table, so those vectors
  // must not change once an index exists. Bases run from the outermost inwards.
  struct Leaf {
    const Field* field;
    std::vector<const Field*> bases;
    std::string lowerKey;
  };
  std::vector<Leaf> leaves;
};

Table::Table(std::string n, std::vector<Field> f) : name(std::move(n)), fields(std::move(f)) {}
// Defined here because deleting the index needs the complete Index type, which the header leaves
// undefined.
Table::~Table() = default;

namespace {

// bases is one stack shared by the whole descent, and each leaf copies its current state. Fields
// of a base take the base's place in table order; a nested record or record list stays a single
// leaf.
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
  // Each step may shift the address to a base subobject, so the bases must be applied in order
  // from the top.
  for (const Field* b : bases) top = b->of(top);
  return f.of(top);
}

}  // namespace

const Table::Index& Table::index() const {
  // Threads may ask for the index at the same moment; one builds it and the others wait.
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

// ---- decoding ---------------------------------------------------------------

// Emplaced in place: GCC 12 at -O3 warns (falsely) that a moved-in variant
// may be uninitialized.
void DecodeError::prepend(std::size_t index) {
  path.emplace(path.begin(), std::in_place_index<1>, index);
}
void DecodeError::prepend(const std::string& key) {
  path.emplace(path.begin(), std::in_place_index<0>, key);
}

namespace {

std::optional<DecodeError> decodeValue(const Field& f, void* target, const Json& v) {
  switch (f.kind) {
    case Field::Kind::Value: {
      // SIZE_MAX stands for "no element", so a bad index is added to the path only when the type's
      // decode has set one.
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
      // Emptying the list first makes every record start fresh. Otherwise a list bound twice, say
      // by "ITEMS" and then "items", would keep old values for keys absent from the second.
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
      // Not reached from decode, since collectLeaves replaces embedded entries by their fields.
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
    // The scan without regard to case starts only after every leaf has been tried for an exact
    // match.
    if (match == leaves.size()) {
      strength = 1;
      for (std::size_t i = 0; i < leaves.size(); ++i)
        if (equalsIgnoringCase(key, leaves[i].lowerKey)) {
          match = i;
          break;
        }
    }
    // Equal strength binds again, so the later of "Name" and "NAME" wins for the key "name", but
    // neither displaces an exact "name".
    if (match == leaves.size() || boundBy[match] > strength) continue;
    // Recorded before the null test, so an exact key holding null still keeps a later "NAME" from
    // binding.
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

}  // namespace ferroxctl::fields
