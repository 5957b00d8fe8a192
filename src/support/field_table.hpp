#pragma once

// Field tables: the one place where a record type declares its fields. Every
// generic operation on records (decoding the file form, encoding it, the nested
// inspection form, the field tree the differ walks, validation with its exact
// message lines, one-line printouts, CSV cells) is derived from the table, so no
// record has a hand-written serialiser.
//
// A record type `R` declares `static const fields::Table& Fields();` built from
// `fields::value<&R::Member>(…)` entries (plain values), `fields::embed<R, Base>()`
// (a base whose fields belong to R as if declared there) and
// `fields::record<&R::Member>` / `fields::recordList<&R::Member>` (a nested
// record or list of records under a key of its own). See
// docs/design/records.md.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "support/error.hpp"
#include "support/rfc3339.hpp"
#include "support/text.hpp"

namespace ferroxctl::fields {

/// The JSON value type of every generic operation; objects keep their keys in
/// insertion order, so encoded records list their fields in table order.
using Json = nlohmann::ordered_json;

/// A point in time; no value means "not set" (an empty field).
using TimePoint = std::optional<std::chrono::sys_time<std::chrono::nanoseconds>>;

/// RFC 3339 text of a time in UTC (support/rfc3339.hpp); empty text for an
/// unset time.
std::string formatRfc3339(const TimePoint& t);
using ferroxctl::parseRfc3339;

/// One symbolic name of an enumeration. Enumerations take part in tables through
/// a function `std::span<const EnumName> enumNames(E)` found by argument lookup.
struct EnumName {
  std::int64_t value;
  std::string_view name;
};

/// A scalar as the rules see it.
struct Scalar {
  enum class Kind { Text, Number, Bool, Time } kind;
  std::string_view text;    // Text
  std::int64_t number = 0;  // Number (also enumerations), Bool as 0/1
  bool set = false;         // Time
};

/// How one C++ value type behaves in the generic operations. Obtained with
/// `valueType<T>()`; supported: std::string, integral types, bool, enumerations
/// with `enumNames`, TimePoint, and std::vector of any of these.
struct ValueType {
  std::string_view description;  // for decoding messages: "text", "number", …
  bool isList = false;
  const ValueType* element = nullptr;  // lists: the element type
  Json (*encode)(const void* value) = nullptr;
  /// Binds a JSON value; on failure returns the reason and, for lists, sets
  /// `*badIndex` to the element that did not bind.
  std::optional<std::string> (*decode)(const Json& in, void* value,
                                       std::size_t* badIndex) = nullptr;
  bool (*isEmpty)(const void* value) = nullptr;
  /// The value in a one-line printout (lists as "[a b]", enumerations by name).
  std::string (*print)(const void* value) = nullptr;
  /// The value in a CSV cell (lists as JSON arrays, enumerations by name).
  std::string (*toCell)(const void* value) = nullptr;
  /// Reads a CSV cell; returns the reason on failure.
  std::optional<std::string> (*fromCell)(std::string_view cell, void* value) = nullptr;
  /// Scalars only.
  Scalar (*scalar)(const void* value) = nullptr;
  /// Lists only.
  std::size_t (*size)(const void* list) = nullptr;
  const void* (*at)(const void* list, std::size_t i) = nullptr;
  void* (*atMut)(void* list, std::size_t i) = nullptr;
  void (*resize)(void* list, std::size_t n) = nullptr;
};

template <typename T>
const ValueType& valueType();

/// A predicate of a rule defined by a table of its own (for example a domain
/// name check of a configuration reader).
using Check = std::function<bool(const Scalar&)>;

/// One validation rule. `tag` is the rule's name in messages.
struct Rule {
  std::string tag;
  std::string param;  // oneof: the words separated by blanks; min/max: the bound
  Check custom;       // set for rules defined by the table
};

/// Parses a rule text such as "required,email,printascii" or
/// "unique,dive,email,printascii": rules before "dive" apply to the field,
/// after it to every element. Known rules: required, email, printascii, ascii,
/// unique, oneof=<words>, min=<n>, max=<n> (numbers: value; texts: characters;
/// lists: elements). An unknown rule stops the program: tables are code.
void parseRules(std::string_view text, std::vector<Rule>& field, std::vector<Rule>& elements);

/// Field flags.
enum Flag : unsigned {
  None = 0,
  /// Written even when empty.
  AlwaysWritten = 1u << 0,
  /// Left out of encodings and printouts made without secrets.
  Secret = 1u << 1,
};

struct Table;

/// One entry of a table. Build entries with the functions below.
struct Field {
  enum class Kind { Value, Embedded, Record, RecordList };

  Kind kind = Kind::Value;
  std::string name;        // the field name: path element of changes and messages
  std::string key;         // the file-form key
  std::string inspectKey;  // the inspection-form key
  std::vector<Rule> rules;
  std::vector<Rule> elementRules;
  unsigned flags = None;
  const ValueType* type = nullptr;         // Value
  const Table* (*table)() = nullptr;       // Embedded, Record, RecordList
  void* (*member)(void* owner) = nullptr;  // address of the value, base or nested record(s)
  // RecordList only: the std::vector of records.
  std::size_t (*listSize)(const void* list) = nullptr;
  void* (*listAt)(void* list, std::size_t i) = nullptr;
  void (*listResize)(void* list, std::size_t n) = nullptr;

  const void* of(const void* owner) const { return member(const_cast<void*>(owner)); }
  void* of(void* owner) const { return member(owner); }

  /// Adds a rule defined by the table (checked after the parsed rules).
  Field&& rule(std::string tag, Check check) && {
    rules.push_back(Rule{std::move(tag), {}, std::move(check)});
    return std::move(*this);
  }
  /// Adds a rule for every element of a list.
  Field&& elementRule(std::string tag, Check check) && {
    elementRules.push_back(Rule{std::move(tag), {}, std::move(check)});
    return std::move(*this);
  }
};

/// The fields of one record type or base, in declaration order.
struct Table {
  std::string name;  // the type's name: first element of validation paths
  std::vector<Field> fields;

  Table(std::string name, std::vector<Field> fields);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  struct Index;
  /// The flattened decoding index (embedded fields at the top level).
  const Index& index() const;

 private:
  mutable std::once_flag indexed_;
  mutable std::unique_ptr<Index> index_;
};

namespace detail {
template <typename M>
struct MemberPointer;
template <typename C, typename T>
struct MemberPointer<T C::*> {
  using Class = C;
  using Type = T;
};
template <auto M>
void* memberOf(void* owner) {
  using MP = MemberPointer<decltype(M)>;
  return &(static_cast<typename MP::Class*>(owner)->*M);
}
/// Stops the program when a field's rules do not fit its value type (a table
/// is code: such a mistake must show at the first run, not pass silently).
void checkRules(const Field& f);
}  // namespace detail

/// A plain value. `key` empty means the field name is the key (and the
/// inspection form then writes the name in lower case).
template <auto M>
Field value(std::string name, std::string key = {}, std::string_view rules = {},
            unsigned flags = None) {
  using MP = detail::MemberPointer<decltype(M)>;
  Field f;
  f.kind = Field::Kind::Value;
  f.name = std::move(name);
  f.inspectKey = key.empty() ? lowerAscii(f.name) : key;
  f.key = key.empty() ? f.name : std::move(key);
  parseRules(rules, f.rules, f.elementRules);
  f.flags = flags;
  f.type = &valueType<typename MP::Type>();
  f.member = &detail::memberOf<M>;
  detail::checkRules(f);
  return f;
}

/// An embedded base (a base class of `R` with its own table): its fields stand
/// at the top level of the file form, nest under the base's lower-cased name in
/// the inspection form and under its name in the field tree and in messages.
template <typename R, typename Base>
Field embed() {
  static_assert(std::is_base_of_v<Base, R>);
  Field f;
  f.kind = Field::Kind::Embedded;
  f.table = [] { return &Base::Fields(); };
  f.name = Base::Fields().name;
  f.key = f.name;
  f.inspectKey = lowerAscii(f.name);
  f.member = [](void* owner) -> void* { return static_cast<Base*>(static_cast<R*>(owner)); };
  return f;
}

/// A nested record (a member with its own table) under a key of its own.
template <auto M>
Field record(std::string name, std::string key = {}, unsigned flags = None) {
  using T = typename detail::MemberPointer<decltype(M)>::Type;
  Field f;
  f.kind = Field::Kind::Record;
  f.name = std::move(name);
  f.inspectKey = key.empty() ? lowerAscii(f.name) : key;
  f.key = key.empty() ? f.name : std::move(key);
  f.flags = flags;
  f.table = [] { return &T::Fields(); };
  f.member = &detail::memberOf<M>;
  return f;
}

/// A list of nested records (a std::vector member) under a key of its own.
template <auto M>
Field recordList(std::string name, std::string key = {}, std::string_view rules = {},
                 unsigned flags = None) {
  using V = typename detail::MemberPointer<decltype(M)>::Type;
  using T = typename V::value_type;
  Field f;
  f.kind = Field::Kind::RecordList;
  f.name = std::move(name);
  f.inspectKey = key.empty() ? lowerAscii(f.name) : key;
  f.key = key.empty() ? f.name : std::move(key);
  parseRules(rules, f.rules, f.elementRules);
  f.flags = flags;
  f.table = [] { return &T::Fields(); };
  f.member = &detail::memberOf<M>;
  f.listSize = [](const void* l) { return static_cast<const V*>(l)->size(); };
  f.listAt = [](void* l, std::size_t i) -> void* { return &(*static_cast<V*>(l))[i]; };
  f.listResize = [](void* l, std::size_t n) { static_cast<V*>(l)->resize(n); };
  detail::checkRules(f);
  return f;
}

// ---------------------------------------------------------------------------
// Generic operations on any object described by a table. `object` points at
// the type the table describes.

/// Whether secret fields take part.
enum class Secrets { Include, Omit };

/// The file form: table keys, embedded fields at the top level, empty fields
/// left out unless always written, enumerations as numbers, times as RFC 3339.
Json encodeFileForm(const Table& table, const void* object, Secrets secrets = Secrets::Include);

/// The inspection form: embedded bases nested under their lower-cased names,
/// own fields under their keys, empty fields left out unless always written.
Json encodeInspectionForm(const Table& table, const void* object,
                          Secrets secrets = Secrets::Include);

/// Whether a field with this value is left out of the file and inspection
/// forms (embedded bases never are). Writers that produce a form's text
/// straight from the record, without its tree, ask this.
bool leftOutOfForm(const Field& f, const void* value, Secrets secrets);

/// True when `path` (field names, as in fieldTree() and the record differ's
/// changes) names a field flagged Secret, or lies inside one.
bool isSecretPath(const Table& table, std::span<const std::string> path);

/// Every field under its field name, embedded bases as nested objects under the
/// base's name, nested records likewise; nothing left out (the differ's input).
Json fieldTree(const Table& table, const void* object);

/// Where a decoding failure was found: the keys (as written in the input) and
/// list positions from the document's top down.
using JsonPath = std::vector<std::variant<std::string, std::size_t>>;

/// A decoding failure.
struct DecodeError {
  JsonPath path;
  std::string reason;  // e.g. `expected a whole number, found text "x"`

  /// Puts a list position or a key in front of the path (the caller's level).
  void prepend(std::size_t index);
  void prepend(const std::string& key);
};

/// Binds a JSON object to `object`: keys matched without regard to case with an
/// exact match preferred, unknown keys ignored, embedded fields at the top level.
/// Fields whose key is absent keep their value. On failure `object` may be
/// partly filled: callers decode into a fresh value and drop it.
std::optional<DecodeError> decode(const Table& table, void* object, const Json& in);

/// Where a record was read from, for the messages about it.
struct RecordOrigin {
  std::string file;  // empty: not read from a file
  /// YAML: the record's position in the file's list (none: the whole document).
  std::optional<std::size_t> index;
  std::size_t line = 0;  // CSV: the row's line; 0: found from `index` when needed
};

/// One broken rule of a record.
struct Violation {
  /// "Key: '%s' Error:Field validation for '%s' failed on the '%s' tag", with
  /// the path of record, bases and field joined by dots.
  std::string text;
  /// The key as the input writes it ("primaryEmail", "emailAliases[1]",
  /// "domains[0].domain"), and the same as a path to find it in the input.
  std::string key;
  JsonPath keyPath;
  /// The offending value as printed ("x@", "[a a]"); none for a record.
  std::optional<std::string> value;
  bool secret = false;  // a secret's value is never shown
};

/// Checks the table's rules (those of embedded bases and nested records too);
/// a field reports its first violated rule (list elements each their own).
std::vector<Violation> violations(const Table& table, const void* object);

/// A violation as an operator reads it: `key K, value "V": ` (for a secret
/// `key K (secret, not shown): `) in front of its text.
std::string describe(const Violation& v);

/// `describe` of each violation: one line each.
std::vector<std::string> validate(const Table& table, const void* object);

/// One-line printouts of a record or value.
struct PrintOptions {
  bool names = true;  // "{Field:value …}" (%+v) or "{value …}" (%v)
  Secrets secrets = Secrets::Include;
};
/// Go-style one-line text: "{MailBase:{DisplayName:x Email:a@b} Identifier:7}",
/// lists as "[a b]", enumerations by their names, times as RFC 3339.
std::string printLine(const Table& table, const void* object, PrintOptions options = {});

/// The value fields flattened (embedded bases in place), for CSV columns bound by
/// field name or key.
struct FlatField {
  const Field* field;
  std::vector<const Field*> bases;  // embedded path from the top
  const void* of(const void* top) const;
  void* of(void* top) const;
};
std::vector<FlatField> flatFields(const Table& table);

/// CSV rows bound by header name. Value fields only; a header cell is trimmed
/// of surrounding blanks and names a field by its key (exact match first, then
/// without regard to case); columns that name no field are ignored.
struct CsvColumns {
  std::vector<std::optional<FlatField>> columns;  // one per header cell
};
CsvColumns bindCsvHeader(const Table& table, const std::vector<std::string>& header);
/// Reads one row into `object` (cells beyond the header, or missing, are
/// skipped). A cell that does not read fails with the column's header name.
std::optional<DecodeError> readCsvRow(const CsvColumns& columns,
                                      const std::vector<std::string>& header, void* object,
                                      const std::vector<std::string>& row);
/// Which names head the columns written by `csvHeader`.
enum class CsvNames { Keys, FieldNames };
/// The header of a CSV file of the table's value fields, in table order.
std::vector<std::string> csvHeader(const Table& table, CsvNames names);
/// One row of cells, matching `csvHeader` (lists as JSON arrays, enumerations
/// by name, times as RFC 3339).
std::vector<std::string> csvRow(const Table& table, const void* object);

// ---------------------------------------------------------------------------
// Typed conveniences for records that declare `static const Table& Fields()`.

template <typename T>
Json encodeFileForm(const T& r, Secrets s = Secrets::Include) {
  return encodeFileForm(T::Fields(), &r, s);
}
template <typename T>
Json encodeInspectionForm(const T& r, Secrets s = Secrets::Include) {
  return encodeInspectionForm(T::Fields(), &r, s);
}
template <typename T>
std::vector<std::string> validate(const T& r) {
  return validate(T::Fields(), &r);
}
template <typename T>
std::string printLine(const T& r, PrintOptions o = {}) {
  return printLine(T::Fields(), &r, o);
}

/// Decodes one record from a JSON object.
template <typename T>
std::expected<T, DecodeError> decodeAs(const Json& in) {
  T r{};
  if (auto e = decode(T::Fields(), &r, in)) return std::unexpected(std::move(*e));
  return r;
}

/// Decodes a JSON array of records, or a single object as a list of one (a
/// null document is an empty list). All or nothing.
template <typename T>
std::expected<std::vector<T>, DecodeError> decodeListAs(const Json& in) {
  std::vector<T> out;
  if (in.is_null()) return out;
  if (in.is_object()) {
    auto one = decodeAs<T>(in);
    if (!one) return std::unexpected(std::move(one.error()));
    out.push_back(std::move(*one));
    return out;
  }
  if (!in.is_array())
    return std::unexpected(DecodeError{{}, "expected a list of records or one record"});
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    auto one = decodeAs<T>(in[i]);
    if (!one) {
      one.error().prepend(i);
      return std::unexpected(std::move(one.error()));
    }
    out.push_back(std::move(*one));
  }
  return out;
}

/// Joins validation lines into the validator's message (lines separated by
/// line breaks); empty when valid.
std::string joinLines(const std::vector<std::string>& lines);

}  // namespace ferroxctl::fields

#include "support/field_values.hpp"
