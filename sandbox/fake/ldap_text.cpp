/*
 * Escapes arbitrary text for LDAP through libldap, once as a filter value and once as a one-part
 * name, and gives back an empty string when the library fails.
 */
#include "fake/ldap_text.hpp"

#include <ldap.h>

namespace ferroxsandbox {
namespace {

berval viewOf(std::string_view text) {
  // Borrows the bytes without copying them, so `text` must outlive the returned berval.
  return {static_cast<ber_len_t>(text.size()), const_cast<char*>(text.data())};
}

}  // namespace

std::string filterValue(std::string_view value) {
  berval in = viewOf(value);
  berval out{};
  if (ldap_bv2escaped_filter_value(&in, &out) != 0) return {};
  std::string escaped(out.bv_val, out.bv_len);
  ber_memfree(out.bv_val);
  return escaped;
}

std::string cnName(std::string_view value) {
  LDAPAVA ava{};
  ava.la_attr = viewOf("CN");
  ava.la_value = viewOf(value);
  ava.la_flags = LDAP_AVA_STRING;
  LDAPAVA* avas[] = {&ava, nullptr};
  char* text = nullptr;
  if (ldap_rdn2str(avas, &text, LDAP_DN_FORMAT_LDAPV3 | LDAP_DN_PRETTY) != LDAP_SUCCESS || !text)
    return {};
  std::string name(text);
  ldap_memfree(text);
  return name;
}

}  // namespace ferroxsandbox
