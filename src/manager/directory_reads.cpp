/*
 * Builds the LDAP searches for lists, contacts and accounts from the configured containers and a
 * caller's filter, and turns the entries that come back into records. List and contact searches
 * convert each entry as it arrives, while account searches return raw entries and leave the choice
 * of a mailbox or plain user conversion to the caller. Small converters fill one base part of a
 * record each, and the record-level ones call them on the same object, in an order that matters
 * where one reads what another wrote. A field can hold a value only if the search requested its
 * attribute.
 */
#include "manager/directory_reads.hpp"

#include <re2/re2.h>

#include "manager/identifier_patterns.hpp"
#include "manager/ldap_escape.hpp"
#include "manager/ldap_values.hpp"
#include "support/settings.hpp"

namespace ferroxctl {

using namespace entity;

// A converter cannot tell an attribute missing here from one the entry lacks: both read as empty.
// One that starts reading a new attribute of a list or contact needs the name added here too.
const std::vector<std::string>& GeneralAdFields() {
  static const std::vector<std::string> a = {
      "cn",          "displayName", "givenName",
      "sn",          "mail",        "proxyAddresses",
      "whenChanged", "whenCreated", "msExchHideFromAddressLists",
      "gidNumber",   "name",        "member",
      "description"};
  return a;
}

// "homeDrive" is not requested, so HomeDrive stays empty in records built from these entries.
const std::vector<std::string>& KelUserADAttributes() {
  static const std::vector<std::string> a = {"cn",
                                             "givenName",
                                             "sn",
                                             "gidNumber",
                                             "homeDirectory",
                                             "loginShell",
                                             "uidNumber",
                                             "description",
                                             "displayName",
                                             "mail",
                                             "profilePath",
                                             "unixHomeDirectory",
                                             "proxyAddresses",
                                             "mDBUseDefaults",
                                             "mDBStorageQuota",
                                             "whenChanged",
                                             "whenCreated",
                                             "msExchHideFromAddressLists"};
  return a;
}

std::string customGroupsContainer() { return "OU=Custom," + settings().adListsContainer; }

std::string contactDn(const std::string& email) {
  return "CN=" + escapeDnValue(email) + "," + settings().adContactsContainer;
}

namespace {

// Each entry lives only for its callback, so `convert` must return a record that owns its data.
// When a search fails midway, the records gathered so far are dropped and the error alone is
// returned.
template <typename T, typename Convert>
Result<std::vector<T>> searchAndConvert(DirectoryConnection& conn, const LdapSearchRequest& request,
                                        Convert convert) {
  std::vector<T> out;
  auto r = conn.SearchEach(request, [&](LdapEntry&& e) { out.push_back(convert(e)); });
  if (!r) return std::unexpected(r.error());
  return out;
}

// The range is checked before the cast because a 64-bit nanosecond count overflows outside it. The
// start of 1678 is accepted, the start of 2262 is not.
fields::TimePoint adTime(const LdapEntry& entry, std::string_view attribute) {
  using namespace std::chrono;
  auto t = parseAdGeneralizedTime(entry.GetAttributeValue(attribute));
  // Nanosecond time points span the years 1678 to 2262; a stranger value
  // reads as unset rather than wrapping around.
  if (!t || *t < sys_days{1678y / 1 / 1} || *t >= sys_days{2262y / 1 / 1}) return std::nullopt;
  return time_point_cast<nanoseconds>(*t);
}

// The number and security-group setting a list's name stands for.
void listIdentity(AdDistributionList& list) {
  // RE2 also reports no match when the digits do not fit an int, so such a name ends in the last
  // branch instead of carrying a wrong number.
  int number = 0;
  if (re2::RE2::FullMatch(list.KelName, dblRegex(), &number)) {
    list.Identifier = number;
    list.SecurityGroup = SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE;
  } else if (re2::RE2::FullMatch(list.KelName, smbSecRegex(), &number)) {
    list.Identifier = number;
    list.SecurityGroup = SecurityGroupSetting::SECURITY_GROUP_SETTING_TRUE;
  } else {
    // 0 means "no number" here, so code that pairs lists by number must look at SecurityGroup as
    // well.
    list.Identifier = 0;
    list.SecurityGroup = SecurityGroupSetting::SECURITY_GROUP_SETTING_UNSPECIFIED;
  }
}

}  // namespace

// OneLevel keeps out the groups inside the custom container, which itself sits below the lists
// container. A `searchStr` of "(mail=x)" is sent as "(&(objectClass=group)(mail=x))".
Result<std::vector<AdDistributionList>> searchMailingListThroughLdap(DirectoryConnection& conn,
                                                                     const std::string& searchStr) {
  return searchAndConvert<AdDistributionList>(
      conn,
      {settings().adListsContainer, LdapScope::OneLevel, "(&(objectClass=group)" + searchStr + ")",
       GeneralAdFields()},
      ldapEntryToDistributionList);
}

Result<std::vector<AdContact>> searchContactsThroughLdap(DirectoryConnection& conn,
                                                         const std::string& searchStr) {
  return searchAndConvert<AdContact>(
      conn,
      {settings().adContactsContainer, LdapScope::Subtree,
       "(&(objectClass=contact)" + searchStr + ")", GeneralAdFields()},
      ldapEntryToContactObject);
}

// Both classes are required: in the Active Directory schema a contact is a person too, but not a
// user.
Result<std::vector<LdapEntry>> getUserAccountEntriesFromAd(DirectoryConnection& conn,
                                                           const std::string& searchStr) {
  return conn.Search({settings().adDirectoryRoot, LdapScope::Subtree,
                      "(&(objectClass=user)(objectClass=person)" + searchStr + ")",
                      KelUserADAttributes()});
}

// Further matches are ignored without an error, so the filter should name one account. No match is
// a success holding an empty optional, which callers must check apart from a failed search.
Result<std::optional<LdapEntry>> getUserAccountEntryFromAd(DirectoryConnection& conn,
                                                           const std::string& searchStr) {
  auto entries = getUserAccountEntriesFromAd(conn, searchStr);
  if (!entries) return std::unexpected(entries.error());
  if (entries->empty()) return std::optional<LdapEntry>();
  return std::optional<LdapEntry>(std::move(entries->front()));
}

VisibilityStatus ldapEntryToVisibility(const LdapEntry& entry) {
  return entry.GetAttributeValue("msExchHideFromAddressLists") == "TRUE"
             ? VisibilityStatus::HIDDEN
             : VisibilityStatus::VISIBLE;
}

// Email has to be set before EmailAliases, because the alias filter is given the primary address
// from `out`.
void ldapEntryToMailbase(const LdapEntry& entry, MailBase& out) {
  out.DisplayName = entry.GetAttributeValue("displayName");
  out.Email = entry.GetAttributeValue("mail");
  out.EmailAliases = transformProxyAddresses(out.Email, entry.GetAttributeValues("proxyAddresses"));
  out.Visibility = ldapEntryToVisibility(entry);
}

// Members is cleared first, so filling a record twice does not accumulate names. The server's
// order is kept, and "CN=later,OU=P" becomes "later".
void ldapEntryToMembershipBase(const LdapEntry& entry, MembershipBase& out) {
  const auto& dns = entry.GetAttributeValues("member");
  out.Members.clear();
  out.Members.reserve(dns.size());  // a list of a thousand members is not grown ten times
  for (const auto& dn : dns)
    if (auto name = getUsernameFromLdapIdentifier(dn)) out.Members.push_back(std::move(*name));
}

void ldapEntryToKelFields(const LdapEntry& entry, KelFields& out) {
  out.KelDescription = entry.GetAttributeValue("description");
  out.KelName = entry.GetAttributeValue("name");
}

// The group number stays text, so an absent one is "" and not 0.
void ldapEntryToAdFields(const LdapEntry& entry, AdFields& out) {
  out.Cn = entry.GetAttributeValue("cn");
  out.GidNumber = entry.GetAttributeValue("gidNumber");
  out.CreateTime = adTime(entry, "whenCreated");
  out.UpdateTime = adTime(entry, "whenChanged");
}

void ldapEntryToKelUserBase(const LdapEntry& entry, KelUserBase& out) {
  out.Username = entry.GetAttributeValue("cn");
  out.GivenName = entry.GetAttributeValue("givenName");
  out.FamilyName = entry.GetAttributeValue("sn");
  out.Description = entry.GetAttributeValue("description");
  out.GidNumber = entry.GetAttributeValue("gidNumber");
  out.UidNumber = entry.GetAttributeValue("uidNumber");
  out.HomeDirectory = entry.GetAttributeValue("homeDirectory");
  out.HomeDrive = entry.GetAttributeValue("homeDrive");
  out.LoginShell = entry.GetAttributeValue("loginShell");
}

// The defaults flag is tested first and beats a stored quota: "TRUE" with "163840" gives 5 GB.
// Quotas are compared as text, so an absent or differently written number falls through to 1 GB.
QuotaSetting ldapEntryToMailboxQuota(const LdapEntry& entry) {
  if (entry.GetAttributeValue("mDBUseDefaults") == "TRUE") return QuotaSetting::QUOTA_5_GB;
  std::string quota = entry.GetAttributeValue("mDBStorageQuota");
  if (quota == "163840") return QuotaSetting::QUOTA_200_MB;
  if (quota == "819200") return QuotaSetting::QUOTA_1_GB;
  if (quota == "9728000") return QuotaSetting::QUOTA_10_GB;
  // 15 GB as the provisioning service stores it (972800 per GB, as for 10 GB):
  // read as anything smaller, a mailbox configured for 15 GB would be planned
  // to grow on every run.
  if (quota == "14592000") return QuotaSetting::QUOTA_15_GB;
  return QuotaSetting::QUOTA_1_GB;
}

AdContact ldapEntryToContactObject(const LdapEntry& entry) {
  AdContact c;
  ldapEntryToMailbase(entry, c);
  c.GivenName = entry.GetAttributeValue("givenName");
  c.FamilyName = entry.GetAttributeValue("sn");
  ldapEntryToKelFields(entry, c);
  ldapEntryToAdFields(entry, c);
  return c;
}

// KelFields must come before listIdentity, which reads KelName: "morna-dbl-42" gives number 42 and
// a security-group setting of false. Run the other way round, it would match an empty name and
// leave 0.
AdDistributionList ldapEntryToDistributionList(const LdapEntry& entry) {
  AdDistributionList list;
  ldapEntryToKelFields(entry, list);
  listIdentity(list);
  ldapEntryToMailbase(entry, list);
  ldapEntryToMembershipBase(entry, list);
  ldapEntryToAdFields(entry, list);
  // No attribute is read for this field; each list from the directory gets the same value.
  list.EligibleToSend = ADEligibility::NO_CHANGE_TO_ELIGIBILITY;
  return list;
}

// A group is identified by its whole name, not by a number taken from it, so listIdentity plays no
// part.
AdKelGroup ldapEntryToGroup(const LdapEntry& entry) {
  AdKelGroup group;
  group.KelDescription = entry.GetAttributeValue("description");
  group.KelName = entry.GetAttributeValue("name");
  group.Identifier = group.KelName;
  ldapEntryToMembershipBase(entry, group);
  ldapEntryToAdFields(entry, group);
  return group;
}

// The entry must have been fetched with KelUserADAttributes. GeneralAdFields lacks both quota
// attributes, and the quota would then read as 1 GB whatever the directory holds.
Mailbox ldapEntryToMailbox(const LdapEntry& entry) {
  Mailbox m;
  ldapEntryToMailbase(entry, m);
  ldapEntryToKelUserBase(entry, m);
  m.Quota = ldapEntryToMailboxQuota(entry);
  return m;
}

KelUser ldapEntryToKelUser(const LdapEntry& entry) {
  KelUser u;
  ldapEntryToKelUserBase(entry, u);
  return u;
}

}  // namespace ferroxctl
