#include "manager/ldap_values.hpp"

#include <re2/re2.h>

#include "support/settings.hpp"

namespace ferroxctl {
namespace {

std::vector<std::string> institutionSuffixes() {
  std::vector<std::string> out;
  const std::string& all = settings().institutionMailSuffixes;
  size_t start = 0;
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    if (comma > start) out.push_back(all.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

bool isDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

std::vector<std::string> transformProxyAddresses(const std::string& email,
                                                 const std::vector<std::string>& proxyAddresses) {
  const auto suffixes = institutionSuffixes();
  std::vector<std::string> aliases;
  for (std::string value : proxyAddresses) {
    if (value.starts_with("smtp:") || value.starts_with("SMTP:")) value.erase(0, 5);
    bool institutional = false;
    for (const auto& s : suffixes) institutional = institutional || value.ends_with(s);
    bool x500 = value.starts_with("X500") || value.starts_with("X400") ||
                value.starts_with("x400") || value.starts_with("x500");
    if (!institutional && !x500 && value != email) aliases.push_back(std::move(value));
  }
  return aliases;
}

std::optional<std::string> getUsernameFromLdapIdentifier(std::string_view dn) {
  static const re2::RE2 pattern("^(CN|cn)=(?P<username>[-0-9A-Za-z.@_ ]*),(OU|ou)=.*");
  std::string kind, username;
  if (!re2::RE2::FullMatch(dn, pattern, &kind, &username)) return std::nullopt;
  return username;
}

std::optional<std::chrono::sys_seconds> parseAdGeneralizedTime(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != 17 || !isDigits(text.substr(0, 14)) || text.substr(14) != ".0Z")
    return std::nullopt;
  year_month_day date{year{number(text.substr(0, 4))},
                      month{static_cast<unsigned>(number(text.substr(4, 2)))},
                      day{static_cast<unsigned>(number(text.substr(6, 2)))}};
  int h = number(text.substr(8, 2)), m = number(text.substr(10, 2)), s = number(text.substr(12, 2));
  if (!date.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
  return sys_days{date} + hours{h} + minutes{m} + seconds{s};
}

}  // namespace ferroxctl
