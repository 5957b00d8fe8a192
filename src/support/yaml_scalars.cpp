/*
 * Turns the text of an unquoted YAML scalar into a typed JSON value by trying one reading after
 * another and taking the first that fits. The order is null and boolean words, decimal, hex and
 * octal integers, floats, then the special float words. Text that none of them accepts comes back
 * unchanged as a string. The helpers check the spelling of a number before any conversion is
 * trusted.
 */
#include "support/yaml_scalars.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ferroxctl::yaml {
namespace {

using fields::Json;

bool allDigits(std::string_view s, int base) {
  // An empty digit run must not count as a number, so "-", "+" and "0x" fall through and end up as
  // text.
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                         : (c >= '0' && c < char('0' + base));
    if (!ok) return false;
  }
  return true;
}

std::optional<Json> integer(std::string_view s, int base) {
  bool negative = false;
  std::string_view digits = s;
  // Only decimal text may carry a sign; "0x-1" fails the digit check.
  if (base == 10 && !digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!allDigits(digits, base)) return std::nullopt;
  std::uint64_t u = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return Json(std::strtod(std::string(s).c_str(), nullptr));  // too large: keep as a float
  }
  if (!negative) return Json(u);
  // The magnitude may be one above the int64 maximum: for "-9223372036854775808" u is 2^63, and
  // the unsigned 0 - u wraps to the bit pattern of the int64 minimum. Negating a signed value
  // instead would overflow.
  if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1)
    return Json(static_cast<std::int64_t>(0 - u));
  return Json(-static_cast<double>(u));
}

bool isFloat(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
  }
  // One digit on either side of the point is enough: "1." and ".5" pass, "." and "-" do not.
  if (intDigits + fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

bool isOneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}

Json resolvePlainScalar(const std::string& s) {
  if (isOneOf(s, {"", "~", "null", "Null", "NULL"})) return nullptr;
  if (isOneOf(s, {"true", "True", "TRUE"})) return true;
  if (isOneOf(s, {"false", "False", "FALSE"})) return false;
  std::string_view v = s;
  // Must precede isFloat, which also accepts bare digits and would turn "42" into a double.
  if (auto n = integer(v, 10)) return *n;
  if (v.starts_with("0x")) {
    if (auto n = integer(v.substr(2), 16)) return *n;
  }
  if (v.starts_with("0o")) {
    if (auto n = integer(v.substr(2), 8)) return *n;
  }
  if (isFloat(v)) return std::strtod(s.c_str(), nullptr);
  if (isOneOf(s, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"}))
    return std::numeric_limits<double>::infinity();
  if (isOneOf(s, {"-.inf", "-.Inf", "-.INF"})) return -std::numeric_limits<double>::infinity();
  if (isOneOf(s, {".nan", ".NaN", ".NAN"})) return std::numeric_limits<double>::quiet_NaN();
  return s;
}

}  // namespace ferroxctl::yaml
