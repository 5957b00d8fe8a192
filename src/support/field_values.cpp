/*
 * Turns JSON values and table cells into typed values and back, on behalf of the templates in the
 * header. Decoders return an error text, or nullopt for success, and write through an output
 * argument. Integers of all widths share one 64-bit path with the target's limits passed in, and
 * lists are handled through the function members of their ValueType.
 */
#include <charconv>

#include "support/field_table.hpp"

// The value types' helpers: JSON and CSV cells to numbers, enumerations and
// lists (declared in field_values.hpp).

namespace ferroxctl::fields {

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

// A value without a name is shown as its number, so printing cannot fail.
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
  // Must come before the signed test: is_number_integer also holds for unsigned numbers, and those
  // above the int64 range would be misread there.
  if (in.is_number_unsigned()) {
    auto u = in.get<std::uint64_t>();
    if (u > max) return "number " + in.dump() + " is too large";
    // With a 64-bit unsigned target, 2^64-1 is stored here as -1; the caller's cast back to the
    // unsigned type restores it.
    out = static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  if (in.is_number_integer()) {
    auto i = in.get<std::int64_t>();
    if (i < min) return "number " + in.dump() + " is too small";
    // The test for i > 0 keeps negatives out of the unsigned comparison, where -1 would become
    // 2^64-1 and look too large.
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
  // Parsing must consume the whole cell, so "12x" is refused, as are a leading space or plus sign.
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
  // With exceptions switched off, malformed text gives a discarded value, which is tested next.
  Json in = Json::parse(cell, nullptr, false);
  if (in.is_discarded() || !in.is_array())
    return "expected a JSON list, found \"" + std::string(cell) + "\"";
  std::size_t bad = 0;
  return decodeList(list, in, value, &bad);
}

std::optional<std::string> decodeList(const ValueType& list, const Json& in, void* value,
                                      std::size_t* badIndex) {
  if (!in.is_array()) return "expected a list, found " + describeJson(in);
  // Elements that survive the resize keep their values, and a null leaves its element alone:
  // [1,null] decoded into [5,6,7] gives [1,6]. After an error the list keeps its new size and the
  // elements decoded so far.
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

}  // namespace ferroxctl::fields
