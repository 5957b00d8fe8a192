/*
 * Maps C++ types to ValueType tables, through which code holding just a void pointer can encode,
 * decode, print and inspect a value. A Codec specialisation supplies the typed operations;
 * scalarValueType and listValueType wrap them in lambdas that cast the pointer back, and valueType
 * chooses between the two. Json, Scalar, EnumName and ValueType must be declared before this
 * header is included.
 */
#pragma once

// Value types of field tables (included by field_table.hpp).

#include <charconv>
#include <concepts>
#include <limits>

namespace ferroxctl::fields {

namespace detail {

/// How a JSON value is named in decoding messages: `text "x"`, `number 1.5`, …
std::string describeJson(const Json& v);
std::string enumName(std::span<const EnumName> names, std::int64_t value);
// The match is exact, including case; nullopt lets the caller try the text as a number.
std::optional<std::int64_t> enumValue(std::span<const EnumName> names, std::string_view name);

// Satisfied by an enumeration that has an enumNames overload accepting it; the call is resolved by
// argument type, so the overload belongs in the enumeration's own namespace.
template <typename T>
concept NamedEnum = std::is_enum_v<T> && requires(T e) {
  { enumNames(e) } -> std::convertible_to<std::span<const EnumName>>;
};

// Left undefined on purpose of the lookup: a type without a specialisation fails to compile when
// its table is requested.
template <typename T>
struct Codec;

template <>
struct Codec<std::string> {
  static constexpr std::string_view description = "text";
  static Json encode(const std::string& v) { return v; }
  // On a type mismatch v keeps its old content; the other scalar decoders hold to the same rule.
  static std::optional<std::string> decode(const Json& in, std::string& v) {
    if (!in.is_string()) return "expected text, found " + describeJson(in);
    v = in.get_ref<const std::string&>();
    return std::nullopt;
  }
  static bool isEmpty(const std::string& v) { return v.empty(); }
  static std::string print(const std::string& v) { return v; }
  static std::optional<std::string> fromCell(std::string_view c, std::string& v) {
    v = std::string(c);
    return std::nullopt;
  }
  static Scalar scalar(const std::string& v) { return {Scalar::Kind::Text, v}; }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view description = "true or false";
  static Json encode(bool v) { return v; }
  static std::optional<std::string> decode(const Json& in, bool& v) {
    if (!in.is_boolean()) return "expected true or false, found " + describeJson(in);
    v = in.get<bool>();
    return std::nullopt;
  }
  static bool isEmpty(bool v) { return !v; }
  static std::string print(bool v) { return v ? "true" : "false"; }
  static std::optional<std::string> fromCell(std::string_view c, bool& v) {
    // An empty cell reads as false, the value isEmpty treats as empty; other spellings such as
    // "TRUE" are errors.
    if (c == "true")
      v = true;
    else if (c == "false" || c.empty())
      v = false;
    else
      return "expected true or false, found \"" + std::string(c) + "\"";
    return std::nullopt;
  }
  static Scalar scalar(bool v) { return {Scalar::Kind::Bool, {}, v ? 1 : 0}; }
};

std::optional<std::string> decodeInteger(const Json& in, std::int64_t min, std::uint64_t max,
                                         std::int64_t& out);
std::optional<std::string> integerFromCell(std::string_view c, std::int64_t min, std::uint64_t max,
                                           std::int64_t& out);

// bool is an integral type as well, but is excluded here because its codec speaks true and false
// instead of numbers.
template <std::integral T>
requires(!std::same_as<T, bool>) struct Codec<T> {
  static constexpr std::string_view description = "number";
  static Json encode(T v) { return v; }
  static std::optional<std::string> decode(const Json& in, T& v) {
    std::int64_t n = 0;
    // The limits of T make the later cast lossless. For an 8-bit unsigned T they are 0 and 255, so
    // 300 is reported as too large before v is touched.
    if (auto e = decodeInteger(in, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), n))
      return e;
    v = static_cast<T>(n);
    return std::nullopt;
  }
  static bool isEmpty(T v) { return v == 0; }
  static std::string print(T v) { return std::to_string(v); }
  static std::optional<std::string> fromCell(std::string_view c, T& v) {
    std::int64_t n = 0;
    if (auto e =
            integerFromCell(c, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), n))
      return e;
    v = static_cast<T>(n);
    return std::nullopt;
  }
  static Scalar scalar(T v) { return {Scalar::Kind::Number, {}, static_cast<std::int64_t>(v)}; }
};

// Enumerations travel as numbers in JSON but as names in printed text and cells. An enumeration
// that does not satisfy NamedEnum has no codec.
template <NamedEnum E>
struct Codec<E> {
  using U = std::underlying_type_t<E>;
  static constexpr std::string_view description = "number";
  static Json encode(E v) { return static_cast<std::int64_t>(v); }
  static std::optional<std::string> decode(const Json& in, E& v) {
    std::int64_t n = 0;
    // The range is that of the underlying type, not of the listed names, so a number without a
    // name is accepted.
    if (auto e = decodeInteger(in, std::numeric_limits<U>::min(), std::numeric_limits<U>::max(), n))
      return e;
    v = static_cast<E>(n);
    return std::nullopt;
  }
  static bool isEmpty(E v) { return static_cast<U>(v) == 0; }
  static std::string print(E v) { return enumName(enumNames(v), static_cast<std::int64_t>(v)); }
  static std::optional<std::string> fromCell(std::string_view c, E& v) {
    // Names are tried before numbers. This also reads back what print gives for an unnamed value:
    // 7 is printed as "7", matches no name and is parsed as an integer.
    if (auto n = enumValue(enumNames(v), c)) {
      v = static_cast<E>(*n);
      return std::nullopt;
    }
    std::int64_t n = 0;
    if (auto e =
            integerFromCell(c, std::numeric_limits<U>::min(), std::numeric_limits<U>::max(), n))
      return e;
    v = static_cast<E>(n);
    return std::nullopt;
  }
  static Scalar scalar(E v) { return {Scalar::Kind::Number, {}, static_cast<std::int64_t>(v)}; }
};

template <>
struct Codec<TimePoint> {
  static constexpr std::string_view description = "RFC 3339 time";
  static Json encode(const TimePoint& v) { return formatRfc3339(v); }
  static std::optional<std::string> decode(const Json& in, TimePoint& v) {
    // Text that does not parse and values that are not text fall through to the same message.
    if (in.is_string()) {
      if (auto t = parseRfc3339(in.get_ref<const std::string&>())) {
        v = *t;
        return std::nullopt;
      }
    }
    return "expected an RFC 3339 time, found " + describeJson(in);
  }
  static bool isEmpty(const TimePoint& v) { return !v.has_value(); }
  static std::string print(const TimePoint& v) { return formatRfc3339(v); }
  static std::optional<std::string> fromCell(std::string_view c, TimePoint& v) {
    // An empty cell clears the time, whereas decode reports empty JSON text as an error if it does
    // not parse.
    if (c.empty()) {
      v.reset();
      return std::nullopt;
    }
    auto t = parseRfc3339(c);
    if (!t) return "expected an RFC 3339 time, found \"" + std::string(c) + "\"";
    v = *t;
    return std::nullopt;
  }
  // Passes on whether a time is set, not the moment itself, so rules working on the scalar can
  // test presence but not compare times.
  static Scalar scalar(const TimePoint& v) { return {Scalar::Kind::Time, {}, 0, v.has_value()}; }
};

}  // namespace detail

template <typename T>
const ValueType& scalarValueType() {
  using C = detail::Codec<T>;
  // Built once, on first use, and kept until the program ends; list types rely on this when they
  // store the address of their element's table.
  static const ValueType type = [] {
    ValueType t;
    t.description = C::description;
    // The cast is unchecked here and in the lambdas below: v must point to a live T, the same type
    // the table was requested for.
    t.encode = [](const void* v) { return C::encode(*static_cast<const T*>(v)); };
    // The index argument has no meaning for a scalar and is ignored, which lets decodeList pass a
    // null pointer for elements.
    t.decode = [](const Json& in, void* v, std::size_t*) {
      return C::decode(in, *static_cast<T*>(v));
    };
    t.isEmpty = [](const void* v) { return C::isEmpty(*static_cast<const T*>(v)); };
    t.print = [](const void* v) { return C::print(*static_cast<const T*>(v)); };
    t.toCell = [](const void* v) { return C::print(*static_cast<const T*>(v)); };
    t.fromCell = [](std::string_view c, void* v) { return C::fromCell(c, *static_cast<T*>(v)); };
    t.scalar = [](const void* v) { return C::scalar(*static_cast<const T*>(v)); };
    return t;
  }();
  return type;
}

namespace detail {
std::string printList(const ValueType& list, const void* value);
std::string listToCell(const ValueType& list, const void* value);
std::optional<std::string> listFromCell(const ValueType& list, std::string_view cell, void* value);
std::optional<std::string> decodeList(const ValueType& list, const Json& in, void* value,
                                      std::size_t* badIndex);
}  // namespace detail

// T needs a Codec of its own, so lists of lists do not compile. Nor does a list of bool, since
// vector<bool> has no addressable elements for at and atMut.
template <typename T>
const ValueType& listValueType() {
  using V = std::vector<T>;
  static const ValueType type = [] {
    ValueType t;
    t.description = "list";
    t.isList = true;
    t.element = &scalarValueType<T>();
    t.encode = [](const void* v) {
      Json out = Json::array();
      for (const T& e : *static_cast<const V*>(v)) out.push_back(detail::Codec<T>::encode(e));
      return out;
    };
    t.decode = [](const Json& in, void* v, std::size_t* bad) {
      // The table is fetched again when the lambda runs, after the static is complete. Calling
      // listValueType during the initialisation itself would re-enter it.
      return detail::decodeList(listValueType<T>(), in, v, bad);
    };
    t.isEmpty = [](const void* v) { return static_cast<const V*>(v)->empty(); };
    t.print = [](const void* v) { return detail::printList(listValueType<T>(), v); };
    // Cells use JSON while print separates with spaces: the numbers 1 and 2 give "[1,2]" here and
    // "[1 2]" there. The JSON form is what fromCell can parse.
    t.toCell = [](const void* v) { return detail::listToCell(listValueType<T>(), v); };
    t.fromCell = [](std::string_view c, void* v) {
      return detail::listFromCell(listValueType<T>(), c, v);
    };
    t.size = [](const void* v) { return static_cast<const V*>(v)->size(); };
    // The index is not checked; callers stay below size. The pointer becomes invalid once the list
    // is resized.
    t.at = [](const void* v, std::size_t i) -> const void* {
      return &(*static_cast<const V*>(v))[i];
    };
    t.atMut = [](void* v, std::size_t i) -> void* { return &(*static_cast<V*>(v))[i]; };
    t.resize = [](void* v, std::size_t n) { static_cast<V*>(v)->resize(n); };
    return t;
  }();
  return type;
}

namespace detail {
// Recognises std::vector with its default allocator and exposes the element type.
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {
  using Element = T;
};
}  // namespace detail

template <typename T>
const ValueType& valueType() {
  // The branch must be chosen at compile time, because Element does not exist for a type that is
  // not a vector.
  if constexpr (detail::IsVector<T>::value)
    return listValueType<typename detail::IsVector<T>::Element>();
  else
    return scalarValueType<T>();
}

}  // namespace ferroxctl::fields
