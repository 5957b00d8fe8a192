// The record differ: walks two records of one type over their field table and
// compares values in place, so equal records (most of a large sync) cost no
// allocation. Values of changes are the fields' encodings, as in the records'
// field tree.

#include <optional>
#include <string_view>
#include <typeinfo>

#include "entity/resource_data.hpp"
#include "syncer/differ.hpp"

namespace ferroxctl::syncer {
namespace {

using fields::Field;
using fields::Table;
using fields::ValueType;

bool sameScalar(const ValueType& type, const void* a, const void* b) {
  const fields::Scalar x = type.scalar(a), y = type.scalar(b);
  if (x.kind != y.kind) return false;
  switch (x.kind) {
    case fields::Scalar::Kind::Text:
      return x.text == y.text;
    case fields::Scalar::Kind::Number:
    case fields::Scalar::Kind::Bool:
      return x.number == y.number;
    case fields::Scalar::Kind::Time:
      return type.encode(a) == type.encode(b);
  }
  return false;
}

nlohmann::json value(const fields::Json& encoded) { return nlohmann::json(encoded); }

// The names of the fields walked so far; copied into a change only when there is one.
using Names = std::vector<std::string_view>;

std::vector<std::string> pathOf(const Names& names,
                                std::optional<std::size_t> position = std::nullopt) {
  std::vector<std::string> path(names.begin(), names.end());
  if (position) path.push_back(std::to_string(*position));
  return path;
}

// Pairs equal elements (as often as they occur on each side); an element left
// over gives a change at its position: create (new only), delete (old only),
// or update when an old and a new one are left over at the same position.
template <typename Same, typename OldValue, typename NewValue>
void diffList(std::size_t oldSize, std::size_t newSize, Same same, OldValue oldValue,
              NewValue newValue, const Names& path, Changelog& out) {
  bool inOrder = oldSize == newSize;
  for (std::size_t i = 0; inOrder && i < oldSize; ++i) inOrder = same(i, i);
  if (inOrder) return;
  std::vector<bool> oldLeft(oldSize, true), newLeft(newSize, true);
  for (std::size_t i = 0; i < oldSize; ++i) {
    for (std::size_t j = 0; j < newSize; ++j) {
      if (newLeft[j] && same(i, j)) {
        oldLeft[i] = newLeft[j] = false;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < std::max(oldSize, newSize); ++i) {
    const bool o = i < oldSize && oldLeft[i];
    const bool n = i < newSize && newLeft[i];
    if (!o && !n) continue;
    if (o && n) {
      out.push_back({ChangeUpdate, pathOf(path, i), oldValue(i), newValue(i)});
    } else if (o) {
      out.push_back({ChangeDelete, pathOf(path, i), oldValue(i), nullptr});
    } else {
      out.push_back({ChangeCreate, pathOf(path, i), nullptr, newValue(i)});
    }
  }
}

void diffTable(const Table& table, const void* a, const void* b, Names& path, Changelog& out);

void diffValue(const Field& f, const void* a, const void* b, Names& path, Changelog& out) {
  const ValueType& type = *f.type;
  if (!type.isList) {
    if (!sameScalar(type, a, b))
      out.push_back({ChangeUpdate, pathOf(path), value(type.encode(a)), value(type.encode(b))});
    return;
  }
  const ValueType& element = *type.element;
  diffList(
      type.size(a), type.size(b),
      [&](std::size_t i, std::size_t j) {
        return sameScalar(element, type.at(a, i), type.at(b, j));
      },
      [&](std::size_t i) { return value(element.encode(type.at(a, i))); },
      [&](std::size_t i) { return value(element.encode(type.at(b, i))); }, path, out);
}

void diffRecordList(const Field& f, const void* a, const void* b, Names& path, Changelog& out) {
  auto trees = [&f](const void* list) {
    std::vector<fields::Json> t;
    for (std::size_t i = 0, n = f.listSize(list); i < n; ++i) {
      t.push_back(fields::fieldTree(*f.table(), f.listAt(const_cast<void*>(list), i)));
    }
    return t;
  };
  const auto oldTrees = trees(a), newTrees = trees(b);
  diffList(
      oldTrees.size(), newTrees.size(),
      [&](std::size_t i, std::size_t j) { return oldTrees[i] == newTrees[j]; },
      [&](std::size_t i) { return value(oldTrees[i]); },
      [&](std::size_t i) { return value(newTrees[i]); }, path, out);
}

void diffTable(const Table& table, const void* a, const void* b, Names& path, Changelog& out) {
  for (const Field& f : table.fields) {
    path.push_back(f.name);
    switch (f.kind) {
      case Field::Kind::Value:
        diffValue(f, f.of(a), f.of(b), path, out);
        break;
      case Field::Kind::Embedded:
      case Field::Kind::Record:
        diffTable(*f.table(), f.of(a), f.of(b), path, out);
        break;
      case Field::Kind::RecordList:
        diffRecordList(f, f.of(a), f.of(b), path, out);
        break;
    }
    path.pop_back();
  }
}

}  // namespace

Result<Changelog> diffRecordFields(const ResourceData& existing, const ResourceData& desired) {
  if (typeid(existing) != typeid(desired) || &existing.table() != &desired.table()) {
    return fail("records of different types: {} and {}", existing.recordName(),
                desired.recordName());
  }
  Changelog out;
  Names path;
  diffTable(existing.table(), existing.object(), desired.object(), path, out);
  return out;
}

}  // namespace ferroxctl::syncer
