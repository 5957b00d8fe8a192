/*
 * Walks a record by its field table to produce JSON or a one-line printout, and tells whether a
 * field path leads to a secret. The three JSON forms share one recursive encoder and differ in
 * which name becomes the key, whether embedded records are merged into their parent, and whether
 * empty fields are dropped.
 */
#include "support/field_table.hpp"

// Encoding records into their forms (file, inspection, field tree), the secret
// paths, and one-line printouts.

namespace ferroxctl::fields {

// The order of the tests matters: omitting secrets comes before AlwaysWritten, so a field with
// both flags is still left out. A single record is not dropped for being empty; only values and
// lists are.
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

// Adds to an existing object instead of returning a new one, so that an embedded record can write
// its fields straight into its parent's.
void encodeInto(const Table& table, const void* object, Secrets secrets, Form form, Json& out) {
  for (const Field& f : table.fields) {
    const void* v = f.of(object);
    if (f.kind == Field::Kind::Embedded) {
      // With an embedded record holding "a", the file form gets "a" beside the parent's own keys,
      // while the other forms nest it under the embedded field's name or inspection key.
      if (form == Form::File)
        encodeInto(*f.table(), v, secrets, form, out);
      else
        out[form == Form::Tree ? f.name : f.inspectKey] =
            encodeRecord(*f.table(), v, secrets, form);
      continue;
    }
    // The tree form skips this test, so empty values and empty lists appear in it too.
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
        // listAt takes a non-const pointer; the elements are only read here.
        for (std::size_t i = 0, n = f.listSize(v); i < n; ++i)
          list.push_back(
              encodeRecord(*f.table(), f.listAt(const_cast<void*>(v), i), secrets, form));
        out[key] = std::move(list);
        break;
      }
      // Handled before the switch; the case is listed so that each kind is covered.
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

// Matches by field name, the same keys fieldTree writes. A secret field makes everything below it
// secret, so the walk stops there without looking at the rest of the path. An unknown name, or a
// path that ends before reaching a secret field, gives false.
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
        // With or without the index the walk goes on in the element's table: for a list "L" with a
        // field "F", the paths L, 0, F and L, F give the same answer.
        return isSecretPath(*f.table(), rest);
    }
  }
  return false;
}

// ---- printouts --------------------------------------------------------------

namespace {

// Unlike the file and inspection forms, this keeps empty fields, so without names the position
// still tells which field a value belongs to, apart from omitted secrets.
void printInto(const Table& table, const void* object, const PrintOptions& o, std::string& out) {
  out += '{';
  bool first = true;
  for (const Field& f : table.fields) {
    if ((f.flags & Secret) && o.secrets == Secrets::Omit) continue;
    if (!first) out += ' ';
    // Set only once a field is really printed, so an omitted secret at the front leaves no stray
    // space after the brace.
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
