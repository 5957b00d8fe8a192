#include "manager/ldif.hpp"

#include "manager/directory.hpp"
#include "support/base64.hpp"

namespace ferroxctl {
namespace {

bool isSafeString(std::string_view value, bool utf8 = false) {
  if (value.empty()) return true;
  char first = value.front();
  if (first == ' ' || first == ':' || first == '<') return false;
  if (value.back() == ' ') return false;
  for (unsigned char c : value)
    if (c == 0 || c == '\n' || c == '\r' || (c > 0x7f && !utf8)) return false;
  return true;
}

void appendLine(std::string& out, std::string_view name, std::string_view value,
                bool utf8 = false) {
  out += name;
  if (isSafeString(value, utf8)) {
    out += ": ";
    out += value;
  } else {
    out += ":: ";
    out += base64Encode(value);
  }
  out += '\n';
}

}  // namespace

std::string ldifRecord(const LdapEntry& entry) {
  std::string out;
  // A name stays readable (and findable by a line-oriented tool such as the
  // sandbox's loader) in UTF-8, which slapadd takes as it is.
  appendLine(out, "dn", entry.dn, true);
  for (const auto& attribute : entry.attributes)
    for (const auto& value : attribute.values) appendLine(out, attribute.name, value);
  out += '\n';
  return out;
}

std::size_t dnDepth(std::string_view dn) {
  if (dn.empty()) return 0;
  std::size_t depth = 1;
  for (std::size_t i = 0; i < dn.size(); ++i) {
    if (dn[i] == '\\')
      ++i;
    else if (dn[i] == ',')
      ++depth;
  }
  return depth;
}

}  // namespace ferroxctl
