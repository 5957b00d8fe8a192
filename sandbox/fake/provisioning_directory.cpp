/*
 * Carries out provisioning requests against the sandbox's LDAP server.
 * ProvisioningDirectory::apply loads the server's data, opens a Work with one admin connection for
 * each of the two suffixes, and picks a handler by request type; unpackAndRun unpacks the message
 * for it. A handler looks up its entry, makes its checks, gathers attribute changes and then
 * writes them. A Refusal is the shared result: empty for success, otherwise the text of the
 * reason, and the TRY macros turn failed LDAP calls into one. makeSandboxFerroxapi connects all
 * this to the simulated service as its executor.
 */
#include "fake/provisioning_directory.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "fake/ldap_text.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace ferroxsandbox {

namespace fx = ::morna::ferroxapi;
using ferroxctl::Result;

namespace {

bool sameAddress(const std::string& a, const std::string& b) {
  return ferroxctl::equalsIgnoringCase(a, b);
}

std::string text(const fx::EmailAddressMessage& a) {
  // An address with neither part counts as not given and becomes an empty string, which the
  // callers test for; without this check it would be "@".
  if (a.prefix().empty() && a.domain().empty()) return "";
  return a.prefix() + "@" + a.domain();
}
template <typename List>
std::vector<std::string> texts(const List& list) {
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(text(a));
  return out;
}

std::string generalizedNow() {
  // Rounding down to whole seconds keeps %S at two digits. Noon on 31 January 2025 UTC gives
  // 20250131120000.0Z, the LDAP generalized time form.
  return fmt::format("{:%Y%m%d%H%M%S}.0Z",
                     std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// A refusal: the text the request's comment carries.
using Refusal = std::optional<std::string>;

// The mail addresses of one object as "mail" and "proxyAddresses" hold them:
// one primary ("SMTP:"), secondary ones ("smtp:"), and other values (X.500
// and the like) that are kept as they are.
struct Addresses {
  std::string primary;
  std::vector<std::string> secondary;
  std::vector<std::string> other;

  static Addresses of(const LdapEntry& e) {
    Addresses a;
    // mail decides which address is primary, whatever the prefix in proxyAddresses says. An SMTP:
    // value that differs from mail is therefore kept as a secondary address.
    a.primary = e.GetAttributeValue("mail");
    for (const auto& v : e.GetAttributeValues("proxyAddresses")) {
      if (ferroxctl::lowerAscii(v.substr(0, 5)) != "smtp:") {
        a.other.push_back(v);
        continue;
      }
      std::string address = v.substr(5);
      if (!sameAddress(address, a.primary) && !a.has(address)) a.secondary.push_back(address);
    }
    return a;
  }
  bool has(const std::string& address) const {
    if (!primary.empty() && sameAddress(primary, address)) return true;
    return std::any_of(secondary.begin(), secondary.end(),
                       [&](const auto& s) { return sameAddress(s, address); });
  }
  // Adds, then makes `newPrimary` primary (the old one stays unless
  // removed), then removes; the primary address is never removed.
  void edit(const std::vector<std::string>& add, const std::string& newPrimary,
            const std::vector<std::string>& remove) {
    // Example with letters for addresses: primary a, secondary b, add c, new primary b, remove a.
    // Secondary grows to b, c, then a joins as the old primary; the last step drops b, now
    // primary, and a, which was asked to go. What stays is SMTP:b and smtp:c.
    for (const auto& a : add)
      if (!a.empty() && !has(a)) secondary.push_back(a);
    if (!newPrimary.empty() && !sameAddress(newPrimary, primary)) {
      if (!primary.empty()) secondary.push_back(primary);
      primary = newPrimary;
    }
    std::erase_if(secondary, [&](const std::string& s) {
      return sameAddress(s, primary) ||
             std::any_of(remove.begin(), remove.end(), [&](auto& r) { return sameAddress(r, s); });
    });
  }
  std::vector<std::string> proxyAddresses() const {
    std::vector<std::string> out;
    if (!primary.empty()) out.push_back("SMTP:" + primary);
    for (const auto& s : secondary) out.push_back("smtp:" + s);
    out.insert(out.end(), other.begin(), other.end());
    return out;
  }
  std::vector<AttributeChange> changes() const {
    // Both attributes are replaced whole, so each value that should survive has to be in the
    // object, including those in other.
    return {{AttributeChange::Replace, "mail", {primary}},
            {AttributeChange::Replace, "proxyAddresses", proxyAddresses()}};
  }
};

std::vector<AttributeChange> visibilityAttributes(fx::VisibilityStatus v) {
  // An empty list means no attribute is touched. Of the remaining values, HIDDEN writes TRUE and
  // anything else writes FALSE.
  if (v == fx::NO_CHANGE_TO_VISIBILITY) return {};
  return {{AttributeChange::Replace,
           "msExchHideFromAddressLists",
           {v == fx::HIDDEN ? "TRUE" : "FALSE"}}};
}

void setIfGiven(std::vector<AttributeChange>& changes, const char* name, const std::string& value) {
  // An empty request field means leave as is, so a value cannot be cleared through this helper.
  if (!value.empty()) changes.push_back({AttributeChange::Replace, name, {value}});
}

// One request carried out against both suffixes.
class Work {
 public:
  explicit Work(DirectoryInstance d) : dir(std::move(d)) {}
  DirectoryInstance dir;

  Result<void> open() {
    // The two suffixes have different admin names but share one password. The members are set only
    // after both connections are open, so a failure leaves them null.
    auto a = DirectoryAdmin::open(dir.uri, dir.caFile, dir.adAdminDn, dir.adminPassword);
    if (!a) return std::unexpected(a.error());
    auto b = DirectoryAdmin::open(dir.uri, dir.caFile, dir.accountsAdminDn, dir.adminPassword);
    if (!b) return std::unexpected(b.error());
    ad = std::move(*a);
    accounts = std::move(*b);
    return {};
  }
  std::unique_ptr<DirectoryAdmin> ad, accounts;

  Result<std::optional<LdapEntry>> first(DirectoryAdmin& conn, const std::string& base,
                                         const std::string& filter,
                                         LdapScope scope = LdapScope::Subtree) {
    // A failed search is an error, while no match is a success holding an empty optional. Callers
    // rely on the difference to say "unknown account" instead of passing on an LDAP error. Of
    // several matches the first is taken.
    auto found = conn.search(base, filter, scope);
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::optional<LdapEntry>();
    return std::optional<LdapEntry>(std::move(found->front()));
  }
  Result<std::optional<LdapEntry>> account(const std::string& kelid) {
    return first(*ad, dir.adSuffix, "(&(objectClass=user)(cn=" + filterValue(kelid) + "))");
  }
  Result<std::optional<LdapEntry>> list(const std::string& mail) {
    // One level only: lists lie directly in their container, which lets editList build the new
    // name from the container after a rename.
    return first(*ad, dir.listsContainer(),
                 "(&(objectClass=group)(mail=" + filterValue(mail) + "))", LdapScope::OneLevel);
  }
  Result<std::optional<LdapEntry>> contact(const std::string& mail) {
    return first(*ad, dir.contactsContainer(),
                 "(&(objectClass=contact)(mail=" + filterValue(mail) + "))");
  }
  Result<std::optional<LdapEntry>> guest(const std::string& filter) {
    return first(*accounts, dir.accountsPeople(), filter);
  }

  // The first address of `addresses` that an object other than `self` holds.
  Result<Refusal> taken(const std::vector<std::string>& addresses, const std::string& self) {
    for (const auto& a : addresses) {
      if (a.empty()) continue;
      // Escaped, because an address can hold characters that a filter treats as syntax, such as *
      // or parentheses.
      std::string v = filterValue(a);
      auto holders = ad->search(dir.adSuffix, "(|(mail=" + v + ")(proxyAddresses=smtp:" + v + "))");
      if (!holders) return std::unexpected(holders.error());
      // The entry being edited may itself hold the address, so it is passed over, by a comparison
      // of names in lower case. New objects pass an empty self, which matches no entry's name, so
      // each holder found is a conflict.
      for (const auto& h : *holders)
        if (ferroxctl::lowerAscii(h.dn) != ferroxctl::lowerAscii(self))
          return Refusal("the address " + a + " is already taken by " + h.dn);
    }
    return Refusal();
  }
};

// Runs a call that returns a Result and gives its value, or returns from the enclosing function
// with the error message as a Refusal. It is a GNU statement expression, whose last line is its
// value, and it is meant for functions that return a Refusal.
#define TRY(expr)                                \
  ({                                             \
    auto _r = (expr);                            \
    if (!_r) return Refusal(_r.error().message); \
    std::move(*_r);                              \
  })
// The same for calls without a value. The do/while form makes it a single statement, so it can
// follow an if without braces.
#define TRY_VOID(expr)                                             \
  do {                                                             \
    if (auto _r = (expr); !_r) return Refusal(_r.error().message); \
  } while (0)

// Address edits shared by mailboxes, lists and contacts, checked before any write.
Result<Refusal> checkAddressEdit(Work& w, const LdapEntry& e, const Addresses& before,
                                 const std::vector<std::string>& add,
                                 const std::string& newPrimary) {
  // Addresses the entry already has are left out, as making an alias the primary is no conflict.
  // With nothing fresh, taken searches nothing and gives an empty Refusal. A failed Result means
  // the search broke, a filled Refusal that an address is in use.
  std::vector<std::string> fresh;
  for (const auto& a : add)
    if (!before.has(a)) fresh.push_back(a);
  if (!newPrimary.empty() && !before.has(newPrimary)) fresh.push_back(newPrimary);
  return w.taken(fresh, e.dn);
}

Refusal setPasswords(Work& w, const std::string& kelid, const LdapEntry& adEntry,
                     const std::string& ldapPassword, const std::string& adPassword) {
  // An empty password means unchanged, for each directory separately. The AD password is written
  // first, so a failure there leaves the account directory password as it was.
  if (!adPassword.empty()) TRY_VOID(w.ad->setPassword(adEntry.dn, adPassword));
  if (ldapPassword.empty()) return {};
  TRY_VOID(setAccountDirectoryPassword(*w.accounts, w.dir, kelid, adEntry, ldapPassword));
  return {};
}

Refusal editMailbox(Work& w, const fx::EditMailboxMessage& m) {
  auto entry = TRY(w.account(m.mailbox_kelid()));
  if (!entry) return "unknown account " + m.mailbox_kelid();
  const auto& c = m.config();
  auto add = texts(c.aliases_to_add());
  std::string newPrimary = text(c.new_primary_email());
  Addresses addresses = Addresses::of(*entry);
  bool addressEdit = !add.empty() || !newPrimary.empty() || c.aliases_to_remove_size() > 0;
  // A new primary address gives the account its first mail address, so only alias changes without
  // one are refused. Without this check changes() would write an empty mail value.
  if (addressEdit && addresses.primary.empty() && newPrimary.empty())
    return "account " + m.mailbox_kelid() + " has no mailbox";
  if (auto refused = TRY(checkAddressEdit(w, *entry, addresses, add, newPrimary))) return refused;
  std::vector<AttributeChange> changes;
  if (addressEdit) {
    addresses.edit(add, newPrimary, texts(c.aliases_to_remove()));
    changes = addresses.changes();
  }
  for (auto& q : quotaAttributes(c.quota())) changes.push_back(std::move(q));
  for (auto& v : visibilityAttributes(c.visibility())) changes.push_back(std::move(v));
  setIfGiven(changes, "displayName", m.display_name());
  setIfGiven(changes, "description", m.description());
  // whenChanged moves only together with another attribute, so a request that sets just passwords
  // leaves it alone.
  if (!changes.empty())
    changes.push_back({AttributeChange::Replace, "whenChanged", {generalizedNow()}});
  TRY_VOID(w.ad->modify(entry->dn, changes));
  return setPasswords(w, m.mailbox_kelid(), *entry, m.ldap_password(),
                      m.active_directory_password());
}

Refusal createList(Work& w, const fx::CreateDistributionListMessage& m) {
  auto same = TRY(w.first(*w.ad, w.dir.listsContainer(), "(cn=" + filterValue(m.name()) + ")",
                          LdapScope::OneLevel));
  if (same) return "a list named " + m.name() + " exists";
  Addresses a;
  a.edit(texts(m.aliases_to_add()), text(m.primary_email()), {});
  std::vector<std::string> all = texts(m.aliases_to_add());
  all.push_back(a.primary);
  if (auto refused = TRY(w.taken(all, ""))) return refused;
  std::string now = generalizedNow();
  std::vector<LdapAttribute> attrs = {{"objectClass", {"top", "group"}},
                                      {"cn", {m.name()}},
                                      {"name", {m.name()}},
                                      {"mail", {a.primary}},
                                      {"proxyAddresses", a.proxyAddresses()},
                                      {"whenCreated", {now}},
                                      {"whenChanged", {now}}};
  if (!m.display_name().empty()) attrs.push_back({"displayName", {m.display_name()}});
  if (!m.description().empty()) attrs.push_back({"description", {m.description()}});
  if (m.visibility() == fx::HIDDEN) attrs.push_back({"msExchHideFromAddressLists", {"TRUE"}});
  // The name is free text, so cnName escapes it: "Doe, Jane" becomes CN=Doe\2C Jane, not two name
  // parts.
  TRY_VOID(w.ad->add(cnName(m.name()) + "," + w.dir.listsContainer(), attrs));
  return {};
}

Refusal editList(Work& w, const fx::EditDistributionListMessage& m) {
  std::string mail = text(m.primary_email());
  auto entry = TRY(w.list(mail));
  if (!entry) return "no list with the address " + mail;
  auto add = texts(m.aliases_to_add());
  std::string newPrimary = text(m.new_primary_email());
  Addresses addresses = Addresses::of(*entry);
  if (auto refused = TRY(checkAddressEdit(w, *entry, addresses, add, newPrimary))) return refused;
  std::string name = entry->GetAttributeValue("cn");
  bool rename = !m.name().empty() && m.name() != name;
  // The new name is checked here, ahead of any write, so a clash leaves the list's addresses
  // unchanged too.
  if (rename) {
    auto same = TRY(w.first(*w.ad, w.dir.listsContainer(), "(cn=" + filterValue(m.name()) + ")",
                            LdapScope::OneLevel));
    if (same) return "a list named " + m.name() + " exists";
  }
  addresses.edit(add, newPrimary, texts(m.aliases_to_remove()));
  auto changes = addresses.changes();
  for (auto& v : visibilityAttributes(m.visibility())) changes.push_back(std::move(v));
  setIfGiven(changes, "displayName", m.display_name());
  setIfGiven(changes, "description", m.description());
  changes.push_back({AttributeChange::Replace, "whenChanged", {generalizedNow()}});
  // The attributes are changed first because entry->dn stops being valid with the rename. The name
  // attribute is separate from the cn, so it is replaced afterwards, under the new DN.
  TRY_VOID(w.ad->modify(entry->dn, changes));
  if (rename) {
    TRY_VOID(w.ad->rename(entry->dn, cnName(m.name())));
    TRY_VOID(w.ad->modify(cnName(m.name()) + "," + w.dir.listsContainer(),
                          {{AttributeChange::Replace, "name", {m.name()}}}));
  }
  return {};
}

Refusal deleteList(Work& w, const fx::DeleteDistributionListMessage& m) {
  std::string mail = text(m.primary_email());
  auto entry = TRY(w.list(mail));
  if (!entry) return "no list with the address " + mail;
  TRY_VOID(w.ad->remove(entry->dn));
  return {};
}

std::string contactDnFor(const Work& w, const std::string& email) {
  // A contact is named by its mail address, which is why a change of address also renames the
  // entry in editContact.
  return cnName(email) + "," + w.dir.contactsContainer();
}

Refusal createContact(Work& w, const fx::CreateContactMessage& m) {
  std::string mail = text(m.email());
  Addresses a;
  a.edit(texts(m.internal_aliases()), mail, {});
  std::vector<std::string> all = texts(m.internal_aliases());
  all.push_back(mail);
  if (auto refused = TRY(w.taken(all, ""))) return refused;
  // The person class requires sn, so an empty last name falls back to the display name and then to
  // the address: with neither name given, the address itself is stored as sn.
  std::string sn = !m.last_name().empty()      ? m.last_name()
                   : !m.display_name().empty() ? m.display_name()
                                               : mail;
  std::string now = generalizedNow();
  std::vector<LdapAttribute> attrs = {
      {"objectClass", {"top", "person", "organizationalPerson", "contact"}},
      {"cn", {mail}},
      {"name", {mail}},
      {"sn", {sn}},
      {"mail", {mail}},
      {"proxyAddresses", a.proxyAddresses()},
      {"whenCreated", {now}},
      {"whenChanged", {now}}};
  if (!m.first_name().empty()) attrs.push_back({"givenName", {m.first_name()}});
  if (!m.display_name().empty()) attrs.push_back({"displayName", {m.display_name()}});
  if (!m.description().empty()) attrs.push_back({"description", {m.description()}});
  if (m.visible() == fx::HIDDEN) attrs.push_back({"msExchHideFromAddressLists", {"TRUE"}});
  TRY_VOID(w.ad->add(contactDnFor(w, mail), attrs));
  return {};
}

Refusal editContact(Work& w, const fx::EditContactMessage& m) {
  std::string mail = text(m.current_email());
  auto entry = TRY(w.contact(mail));
  if (!entry) return "no contact with the address " + mail;
  auto add = texts(m.internal_aliases_to_add());
  std::string newMail = text(m.new_email());
  Addresses addresses = Addresses::of(*entry);
  if (auto refused = TRY(checkAddressEdit(w, *entry, addresses, add, newMail))) return refused;
  addresses.edit(add, newMail, texts(m.internal_aliases_to_remove()));
  // edit has just moved the old primary address to the secondary ones. For a change from address a
  // to b this step takes a out again, leaving SMTP:b and the other aliases.
  if (!newMail.empty() && !sameAddress(newMail, mail))  // the old address leaves with the name
    std::erase_if(addresses.secondary, [&](const auto& s) { return sameAddress(s, mail); });
  auto changes = addresses.changes();
  for (auto& v : visibilityAttributes(m.visible())) changes.push_back(std::move(v));
  setIfGiven(changes, "displayName", m.display_name());
  setIfGiven(changes, "sn", m.last_name());
  setIfGiven(changes, "givenName", m.first_name());
  setIfGiven(changes, "description", m.description());
  changes.push_back({AttributeChange::Replace, "whenChanged", {generalizedNow()}});
  TRY_VOID(w.ad->modify(entry->dn, changes));
  if (!newMail.empty() && newMail != mail) {
    TRY_VOID(w.ad->rename(entry->dn, cnName(newMail)));
    TRY_VOID(
        w.ad->modify(contactDnFor(w, newMail), {{AttributeChange::Replace, "name", {newMail}}}));
  }
  return {};
}

Refusal deleteContact(Work& w, const fx::DeleteContactMessage& m) {
  std::string mail = text(m.email());
  auto entry = TRY(w.contact(mail));
  if (!entry) return "no contact with the address " + mail;
  TRY_VOID(w.ad->remove(entry->dn));
  return {};
}

// Guest accounts are numbered "gst" 1001 and up, in the account directory and AD alike.
Result<std::string> nextGuestName(Work& w) {
  auto guests = w.accounts->search(w.dir.accountsPeople(), "(cn=gst*)");
  if (!guests) return std::unexpected(guests.error());
  // Starting at 1000 makes gst1001 the first name. With gst1001, gst1007 and gsttest present,
  // gsttest is skipped for its letters and the result is gst1008; gaps below the highest number
  // are not filled.
  int highest = 1000;
  for (const auto& g : *guests) {
    std::string cn = g.GetAttributeValue("cn");
    if (cn.size() > 3 && std::all_of(cn.begin() + 3, cn.end(), ::isdigit))
      highest = std::max(highest, std::stoi(cn.substr(3)));
  }
  return fmt::format("gst{}", highest + 1);
}

// A guest's end date ("DD.MM.YYYY", as the guest commands send it) is kept
// in the account directory as shadowExpire, days since 1970-01-01, so a
// renewal shows in the next read.
std::optional<long> daysSinceEpoch(const std::string& date) {
  unsigned d = 0, m = 0;
  int y = 0;
  char tail = 0;
  // The %c at the end catches trailing text: "1.2.2025xx" has ten characters but fills four
  // fields, not three, and is rejected.
  if (date.size() != 10 || std::sscanf(date.c_str(), "%2u.%2u.%4d%c", &d, &m, &y, &tail) != 3)
    return std::nullopt;
  std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  // Rejects days the calendar lacks, such as 31.02.2025. A real one is counted from 1970-01-01 as
  // day 0, so 01.02.1970 gives 31.
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days(day).time_since_epoch().count();
}

// The changes that set the end date of guest entry `e` (with uid and the
// shadowAccount class where the entry lacks them).
Refusal endDateChanges(const LdapEntry& e, const std::string& kelid, const std::string& endDate,
                       std::vector<AttributeChange>& changes) {
  auto days = daysSinceEpoch(endDate);
  if (!days) return "the end date " + endDate + " is not a day of the form DD.MM.YYYY";
  const auto& classes = e.GetAttributeValues("objectClass");
  // shadowExpire belongs to the shadowAccount class, and that class requires uid, so both are
  // supplied in the same modification when absent.
  if (std::find(classes.begin(), classes.end(), "shadowAccount") == classes.end())
    changes.push_back({AttributeChange::Add, "objectClass", {"shadowAccount"}});
  if (e.GetAttributeValue("uid").empty()) changes.push_back({AttributeChange::Add, "uid", {kelid}});
  changes.push_back({AttributeChange::Replace, "shadowExpire", {std::to_string(*days)}});
  return {};
}

Refusal createGuest(Work& w, const fx::CreateGuestMessage& m) {
  std::string mail = text(m.email());
  if (TRY(w.guest("(mail=" + filterValue(mail) + ")")))
    return "a guest account for " + mail + " exists";
  std::string kelid = TRY(nextGuestName(w));
  // The guest keeps the outside address as mail in the account directory, while the AD account
  // gets a mailbox address built from the new guest name.
  std::string mailbox = kelid + "@kel.example";
  std::vector<LdapAttribute> guest = {{"objectClass", {"inetOrgPerson"}},
                                      {"cn", {kelid}},
                                      {"sn", {m.last_name()}},
                                      {"givenName", {m.first_name()}},
                                      {"mail", {mail}}};
  if (!m.description().empty()) guest.push_back({"description", {m.description()}});
  std::string now = generalizedNow();
  std::vector<LdapAttribute> account = {
      {"objectClass", {"top", "person", "organizationalPerson", "user"}},
      {"cn", {kelid}},
      {"name", {kelid}},
      {"sn", {m.last_name()}},
      {"givenName", {m.first_name()}},
      {"displayName", {m.first_name() + " " + m.last_name()}},
      {"mail", {mailbox}},
      {"proxyAddresses", {"SMTP:" + mailbox}},
      {"whenCreated", {now}},
      {"whenChanged", {now}}};
  if (!m.description().empty()) account.push_back({"description", {m.description()}});
  for (auto& q : quotaAttributes(m.config().quota())) account.push_back({q.name, q.values});
  if (m.config().visibility() == fx::HIDDEN)
    account.push_back({"msExchHideFromAddressLists", {"TRUE"}});
  // Checked before the first write, so a bad date creates neither entry.
  if (!m.end_date().empty()) {
    auto days = daysSinceEpoch(m.end_date());
    if (!days) return "the end date " + m.end_date() + " is not a day of the form DD.MM.YYYY";
    // guest[0] is the objectClass attribute, so that attribute has to stay first in the list
    // above.
    guest[0].values.push_back("shadowAccount");
    guest.push_back({"uid", {kelid}});
    guest.push_back({"shadowExpire", {std::to_string(*days)}});
  }
  // A generated name is gst and digits, so it needs no escaping in a DN.
  std::string guestDn = "cn=" + kelid + "," + w.dir.accountsPeople();
  std::string accountDn = "CN=" + kelid + "," + w.dir.peopleContainer();
  // Both entries must exist before their passwords are set, as setPassword addresses an entry by
  // its name.
  TRY_VOID(w.accounts->add(guestDn, guest));
  TRY_VOID(w.ad->add(accountDn, account));
  if (!m.ldap_password().empty()) TRY_VOID(w.accounts->setPassword(guestDn, m.ldap_password()));
  if (!m.active_directory_password().empty())
    TRY_VOID(w.ad->setPassword(accountDn, m.active_directory_password()));
  return {};
}

Refusal editGuest(Work& w, const fx::EditGuestMessage& m) {
  auto guest = TRY(w.guest("(cn=" + filterValue(m.kelid()) + ")"));
  if (!guest) return "unknown guest account " + m.kelid();
  std::vector<AttributeChange> changes;
  setIfGiven(changes, "sn", m.last_name());
  setIfGiven(changes, "givenName", m.first_name());
  setIfGiven(changes, "mail", text(m.email()));
  setIfGiven(changes, "description", m.description());
  if (!m.end_date().empty())
    if (auto refused = endDateChanges(*guest, m.kelid(), m.end_date(), changes)) return refused;
  TRY_VOID(w.accounts->modify(guest->dn, changes));
  if (!m.ldap_password().empty()) TRY_VOID(w.accounts->setPassword(guest->dn, m.ldap_password()));
  auto account = TRY(w.account(m.kelid()));
  // A guest may lack an AD account; the edit then ends here as a success, since the rest concerns
  // AD alone.
  if (!account) return {};
  std::vector<AttributeChange> adChanges = quotaAttributes(m.config().quota());
  for (auto& v : visibilityAttributes(m.config().visibility())) adChanges.push_back(std::move(v));
  setIfGiven(adChanges, "displayName", m.display_name());
  setIfGiven(adChanges, "description", m.description());
  TRY_VOID(w.ad->modify(account->dn, adChanges));
  if (!m.active_directory_password().empty())
    TRY_VOID(w.ad->setPassword(account->dn, m.active_directory_password()));
  return {};
}

template <typename Message>
Refusal unpackAndRun(Work& w, const fx::RequestInformationMessage& r,
                     Refusal (*run)(Work&, const Message&)) {
  Message m;
  // UnpackTo fails when the packed type is not Message or its bytes do not parse. Message is
  // deduced from the handler's signature, so the type asked for fits the handler chosen in apply.
  if (!r.request().UnpackTo(&m))
    return "the request does not hold a " + Message::descriptor()->name();
  return run(w, m);
}

}  // namespace

std::vector<AttributeChange> quotaAttributes(fx::QuotaSetting quota) {
  // A fixed size takes effect only with the defaults switched off, so both attributes are set
  // together.
  auto storage = [](const char* value) {
    return std::vector<AttributeChange>{{AttributeChange::Replace, "mDBUseDefaults", {"FALSE"}},
                                        {AttributeChange::Replace, "mDBStorageQuota", {value}}};
  };
  switch (quota) {
    case fx::QUOTA_200_MB:
      return storage("163840");
    case fx::QUOTA_500_MB:
      return storage("409600");
    case fx::QUOTA_1_GB:
      return storage("819200");
    // Goes back to the default limits instead of storing a size; an mDBStorageQuota written
    // earlier is left in place.
    case fx::QUOTA_5_GB:
      return {{AttributeChange::Replace, "mDBUseDefaults", {"TRUE"}}};
    case fx::QUOTA_10_GB:
      return storage("9728000");
    case fx::QUOTA_15_GB:
      return storage("14592000");
    default:
      return {};
  }
}

ProvisioningDirectory::ProvisioningDirectory(std::function<Result<DirectoryInstance>()> instance)
    : instance_(std::move(instance)) {}

std::optional<std::string> ProvisioningDirectory::apply(const fx::RequestInformationMessage& r) {
  // Loaded anew for each request, so the service can be created before the directory is running.
  // The connections opened below belong to this one request and end with the Work.
  auto dir = instance_();
  if (!dir) return dir.error().message;
  Work w(std::move(*dir));
  if (auto opened = w.open(); !opened) return opened.error().message;
  switch (r.type()) {
    case fx::EDIT_MAILBOX:
      return unpackAndRun(w, r, editMailbox);
    case fx::CREATE_LIST:
      return unpackAndRun(w, r, createList);
    case fx::EDIT_LIST:
      return unpackAndRun(w, r, editList);
    case fx::DELETE_LIST:
      return unpackAndRun(w, r, deleteList);
    case fx::CREATE_CONTACT:
      return unpackAndRun(w, r, createContact);
    case fx::EDIT_CONTACT:
      return unpackAndRun(w, r, editContact);
    case fx::DELETE_CONTACT:
      return unpackAndRun(w, r, deleteContact);
    case fx::CREATE_GUEST:
      return unpackAndRun(w, r, createGuest);
    case fx::EDIT_GUEST:
      return unpackAndRun(w, r, editGuest);
    default:
      return "requests of type " + fx::RequestType_Name(r.type()) + " are not carried out";
  }
}

Result<DirectoryInstance> sandboxDirectory(const std::string& stateDir) {
  return DirectoryInstance::load(stateDir + "/ldap/instance.json", stateDir + "/pki/ca.pem");
}

std::unique_ptr<FerroxapiService> makeSandboxFerroxapi(const SandboxContext& ctx) {
  auto service = std::make_unique<FerroxapiService>();
  // The lambda holds the state path by value and the executor shares ownership of the directory
  // object, so both outlive this function.
  auto directory = std::make_shared<ProvisioningDirectory>(
      [state = ctx.stateDir] { return sandboxDirectory(state); });
  service->setExecutor(
      [directory](const fx::RequestInformationMessage& r) { return directory->apply(r); });
  std::error_code ignored;
  std::filesystem::create_directories(ctx.stateDir + "/calls", ignored);
  // A fresh count per run of the sandbox.
  std::string counts = ctx.stateDir + "/calls/ferroxapi.json";
  (void)ferroxctl::writeFileAtomically(counts, "{}\n", 0644);
  service->setCallCountFile(counts);
  service->setRequestLogFile(requestLogFile(ctx.stateDir, "ferroxapi"));
  service->setDelay(ctx.speed.provisioningFinish);
  // Set after the configured speed, so the environment variable wins. Its text is read as whole
  // milliseconds: 250 gives a quarter of a second, and text without a leading number gives 0.
  if (const char* ms = std::getenv("FERROX_PROVISIONING_DELAY_MS"); ms && *ms)
    service->setDelay(std::chrono::milliseconds(std::atoi(ms)));
  return service;
}

}  // namespace ferroxsandbox
