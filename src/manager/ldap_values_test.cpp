/*
 * Tables of inputs and expected results drive three directory-value functions: secondary mail
 * addresses, names taken out of distinguished names, and directory times. They are called
 * directly, with no directory behind them. The mail test alone depends on shared state, as the
 * suffix list comes from the global settings, so it installs its own suffixes first and restores
 * the built-in settings at the end.
 */
#include "manager/ldap_values.hpp"

#include <gtest/gtest.h>

#include "support/settings.hpp"

namespace ferroxctl {
namespace {

using Strings = std::vector<std::string>;

TEST(LdapValues, ProxyAddressesKeepOnlyTheOrganisationsSecondaryAddresses) {
  Settings s = Settings::builtIn();
  s.institutionMailSuffixes = "@kel.example,@student.kel.example";
  setSettings(s);
  struct Case {
    const char* what;
    Strings in, out;
  } cases[] = {
      {"the example: primary, organisation alias, institution address, X.500",
       {"SMTP:board@morna.example", "smtp:vorstand@morna.example", "smtp:b1@kel.example",
        "X500:/o=KEL/cn=b1"},
       {"vorstand@morna.example"}},
      {"mixed-case prefix stays, so it is no longer the primary address",
       {"Smtp:board@morna.example"},
       {"Smtp:board@morna.example"}},
      {"every X.400/X.500 spelling is dropped, order kept",
       {"x400:c=DE", "X400:c=DE", "x500:/o", "smtp:z@morna.example", "smtp:a@morna.example"},
       {"z@morna.example", "a@morna.example"}},
      {"suffixes compare case-sensitively, a subdomain suffix counts",
       {"smtp:a@KEL.example", "smtp:b@student.kel.example"},
       {"a@KEL.example"}},
      {"no values", {}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transformProxyAddresses("board@morna.example", c.in), c.out) << c.what;
  // EXPECT_EQ does not leave the test on a mismatch, so this reset also runs after a failed case.
  setSettings(Settings::builtIn());
}

// An empty name still counts as a name, so "CN=,OU=a" gives "" and not nullopt. "a\00b" decodes to
// a NUL and is refused afterwards by the control character check, while "a\q" already fails in
// decoding.
TEST(LdapValues, MemberNamesFromDistinguishedNames) {
  struct Case {
    const char* dn;
    std::optional<std::string> name;
  } cases[] = {
      {"CN=jdoe,OU=People,DC=ad,DC=kel,DC=example", "jdoe"},
      {"cn=alice@partner.example,ou=Contacts,dc=x", "alice@partner.example"},
      {"CN=Jane Doe_2.x-y,OU=a", "Jane Doe_2.x-y"},
      {"CN=,OU=a", ""},
      // Every name the tool writes reads back as written.
      {"CN=a\\+b@partner.example,OU=Contacts,DC=x", "a+b@partner.example"},
      {"CN=Doe\\, Jane,OU=People", "Doe, Jane"},
      {"CN=morna-x-a/b,OU=Custom,OU=Lists", "morna-x-a/b"},
      {"CN=morna-x-Grüne Liste,OU=Custom", "morna-x-Grüne Liste"},
      {"CN=morna-x-Gr\\C3\\BCne Liste,OU=Custom", "morna-x-Grüne Liste"},
      {"CN=\\#1 \\\"a\\\\b\\;c\\<d\\>e\\=f,OU=x", "#1 \"a\\b;c<d>e=f"},
      {"CN=Łukasz Ødegaard,OU=People", "Łukasz Ødegaard"},
      // Forms that are no single name below an OU.
      {"CN=a+UID=b,OU=People", std::nullopt},
      {"CN=a\\q,OU=People", std::nullopt},
      {"CN=a\\", std::nullopt},
      {"CN=a\\00b,OU=People", std::nullopt},
      {"CN=jdoe,CN=Users,DC=ad", std::nullopt},  // not below an OU
      {"Cn=jdoe,OU=People", std::nullopt},
      {"CN=jdoe", std::nullopt},
      {"CN=jdoe,OU=a\nb", std::nullopt},  // "." of the pattern takes no line break
  };
  for (const auto& c : cases) EXPECT_EQ(getUsernameFromLdapIdentifier(c.dn), c.name) << c.dn;
}

TEST(LdapValues, GeneralizedTimeIsReadAsUtc) {
  using namespace std::chrono;
  EXPECT_EQ(parseAdGeneralizedTime("20240131143022.0Z"),
            sys_days{2024y / January / 31} + 14h + 30min + 22s);
  // 2000 is divisible by 400 and so a leap year, which makes 29 February a real date.
  EXPECT_EQ(parseAdGeneralizedTime("20000229235959.0Z"),
            sys_days{2000y / February / 29} + 23h + 59min + 59s);
  // Hour 24 and 29 February 2023 have the right length and digits, so the range checks have to
  // refuse them.
  for (const char* bad : {"", "20240131143022Z", "20240131143022.000Z", "20240131243022.0Z",
                          "20230229120000.0Z", "2024013114302x.0Z", "20240131143022.0z"})
    EXPECT_EQ(parseAdGeneralizedTime(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace ferroxctl
