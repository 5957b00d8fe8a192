#include "manager/ldap_values.hpp"

#include "support/settings.hpp"

namespace ferroxctl {
namespace {

std::vector<std::string> splitSuffixes(const std::string& all) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    // Empty pieces are dropped, so "a,,b," gives "a" and "b". An empty suffix would match the end
    // of every address and so remove all aliases.
    if (comma > start) out.push_back(all.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

// The suffix list of the current setting, split once rather than per entry.
const std::vector<std::string>& institutionSuffixes() {
  // The returned reference is to the static list, whose contents a later call replaces when it
  // finds the setting changed.
  static std::string from;
  static std::vector<std::string> split;
  const std::string& all = settings().institutionMailSuffixes;
  if (all != from) {
    from = all;
    split = splitSuffixes(all);
  }
  return split;
}

bool isDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects digits only, few enough for an int; the longest piece read here is the four-digit year.
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

std::vector<std::string> transformProxyAddresses(const std::string& email,
                                                 const std::vector<std::string>& proxyAddresses) {
  const auto& suffixes = institutionSuffixes();
  std::vector<std::string> aliases;
  for (std::string value : proxyAddresses) {
    if (value.starts_with("smtp:") || value.starts_with("SMTP:")) value.erase(0, 5);
    bool institutional = false;
    for (const auto& s : suffixes) institutional = institutional || value.ends_with(s);
    bool x500 = value.starts_with("X500") || value.starts_with("X400") ||
                value.starts_with("x400") || value.starts_with("x500");
    // Compared after the prefix is gone, so "SMTP:" + email counts as the primary address and is
    // left out.
    if (!institutional && !x500 && value != email) aliases.push_back(std::move(value));
  }
  return aliases;
}

// The value of the first relative name "CN=" (or "cn=") of a DN below an
// "OU=" (or "ou="), with its RFC 4514 escapes undone ("\\," → ",", "\\C3\\BC"
// → "ü"): a member is read back as every name the tool itself writes
// ("morna-x-a/b", "morna-x-Grüne Liste", "Doe, Jane"), or it would be
// dropped on reading and added again on every run. Written by hand: it runs
// for every member of every list read.
std::optional<std::string> getUsernameFromLdapIdentifier(std::string_view dn) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (!dn.starts_with("CN=") && !dn.starts_with("cn=")) return std::nullopt;
  if (dn.find('\n') != std::string_view::npos) return std::nullopt;
  std::string name;
  size_t i = 3;
  for (; i < dn.size() && dn[i] != ','; ++i) {
    char c = dn[i];
    if (c == '+') return std::nullopt;  // a name of several values is nobody's account name
    if (c != '\\') {
      name += c;
      continue;
    }
    if (i + 1 >= dn.size()) return std::nullopt;
    int high = hex(dn[i + 1]);
    if (high >= 0 && i + 2 < dn.size() && hex(dn[i + 2]) >= 0) {
      name += static_cast<char>(high * 16 + hex(dn[i + 2]));
      i += 2;
    } else if (std::string_view(" \"#+,;<=>\\").find(dn[i + 1]) != std::string_view::npos) {
      name += dn[++i];
    } else {
      return std::nullopt;
    }
  }
  std::string_view rest = dn.substr(i);
  if (!rest.starts_with(",OU=") && !rest.starts_with(",ou=")) return std::nullopt;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  return name;
}

std::optional<std::chrono::sys_seconds> parseAdGeneralizedTime(std::string_view text) {
  using namespace std::chrono;
  // The length is tested first because substr throws when its start lies past the end.
  if (text.size() != 17 || !isDigits(text.substr(0, 14)) || text.substr(14) != ".0Z")
    return std::nullopt;
  year_month_day date{year{number(text.substr(0, 4))},
                      month{static_cast<unsigned>(number(text.substr(4, 2)))},
                      day{static_cast<unsigned>(number(text.substr(6, 2)))}};
  int h = number(text.substr(8, 2)), m = number(text.substr(10, 2)), s = number(text.substr(12, 2));
  // ok() knows the calendar, so 29 February passes in 2000 and fails in 2023. A leap second
  // written as 60 is refused.
  if (!date.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
  return sys_days{date} + hours{h} + minutes{m} + seconds{s};
}

}  // namespace ferroxctl
