// Values from directory entries: account names out of DNs, AD times and
// proxy addresses are read from any text without crashing, and an account
// name found reads back the same from the DN the tool writes for it (the name
// is unescaped, so it need not stand in the DN it came from as it is).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manager/ldap_escape.hpp"
#include "manager/ldap_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferroxctl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto name = getUsernameFromLdapIdentifier(text)) {
    auto again = getUsernameFromLdapIdentifier("CN=" + escapeDnValue(*name) + ",OU=People");
    if (!again || *again != *name) __builtin_trap();
  }
  (void)parseAdGeneralizedTime(text);
  // The text as proxy addresses, one a line, the first line as the primary.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos;
       nl = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  lines.emplace_back(text.substr(start));
  (void)transformProxyAddresses(lines.front(), lines);
  return 0;
}
