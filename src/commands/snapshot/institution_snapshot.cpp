/*
 * Collects a copy of the organisation's directory entries, guest accounts and People data, and
 * turns it into LDIF and YAML text. What one search finds feeds the next: People's users give the
 * account names to look for, and the entries found so far give the members still to fetch. One
 * Reader carries the names already seen through all directory searches, so an entry is stored once
 * however many searches return it. Secret attributes are dropped before an entry is stored, so the
 * two writers at the end never meet them.
 */
#include "commands/snapshot/institution_snapshot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "manager/group_manager.hpp"
#include "manager/ldap_escape.hpp"
#include "manager/ldif.hpp"
#include "support/field_table.hpp"
#include "support/text.hpp"
#include "support/yaml_json.hpp"

namespace ferroxctl::snapshot {
namespace {

namespace people = ::rud::people;

// Accounts asked for by name in one search: a filter stays short enough for
// any directory and a large organisation still takes few searches.
constexpr std::size_t kNamesPerSearch = 100;

// Both conditions are placed inside an "&" filter, so an entry must carry both classes to count as
// an account.
constexpr std::string_view kAccountClasses = "(objectClass=user)(objectClass=person)";

// A name as the directory compares it: letter case and blanks after commas aside.
std::string nameKey(std::string_view dn) {
  // Example: "CN=Ann, OU=Staff" and "cn=ann,ou=staff" both become "cn=ann,ou=staff". Blanks
  // elsewhere in the name are kept.
  std::string key;
  for (std::size_t i = 0; i < dn.size(); ++i) {
    key += dn[i];
    if (dn[i] == ',')
      while (i + 1 < dn.size() && dn[i + 1] == ' ') ++i;
  }
  return lowerAscii(key);
}

// The entries read so far, each once, and where progress is told.
class Reader {
 public:
  Reader(std::ostream& progress) : progress_(progress) {}

  // Appends to `into` and never clears it, so several searches can fill one vector. Entries are
  // handled one at a time as the search delivers them.
  Result<void> read(DirectoryConnection& conn, const LdapSearchRequest& request,
                    std::vector<LdapEntry>& into) {
    return conn.SearchEach(request, [&](LdapEntry&& entry) {
      // The insert both tests and records the name. A repeated entry leaves here, so it is neither
      // stored again nor counted as progress.
      if (!seen_.insert(nameKey(entry.dn)).second) return;
      std::erase_if(entry.attributes, [](const auto& a) { return isSecretAttribute(a.name); });
      into.push_back(std::move(entry));
      if (++count_ % kDirectoryPageSize == 0) progress_ << "  " << count_ << " entries…\n";
    });
  }

  // Answers for entries read through this Reader into whichever vector, not just the latest one.
  bool has(std::string_view dn) const { return seen_.contains(nameKey(dn)); }
  /// Progress counts from here, for the next source.
  void nextSource() { count_ = 0; }

 private:
  std::ostream& progress_;
  // Holds nameKey forms, not the names as spelled; nextSource leaves it alone, so duplicates are
  // also caught between sources.
  std::set<std::string> seen_;
  std::size_t count_ = 0;
};

// The "*" asks for all user attributes; by the LDAP standard, operational attributes are not part
// of it.
LdapSearchRequest everything(std::string base, LdapScope scope, std::string filter) {
  return {std::move(base), scope, std::move(filter), {"*"}};
}

// The account names the organisation's entries and People name, lower-cased.
std::vector<std::string> namedAccounts(const std::vector<people::User>& users) {
  // The set merges names that differ in letter case and sorts them, so the same users give the
  // same batches on each run.
  std::set<std::string> names;
  for (const auto& u : users)
    if (!u.username().empty()) names.insert(lowerAscii(u.username()));
  return {names.begin(), names.end()};
}

// Searches for the named accounts in batches, then once more for mailboxes by name prefix. With
// 250 names that is three searches of 100, 100 and 50 names, plus the mailbox search, which also
// runs when there are no names at all.
Result<void> readAccounts(Reader& reader, DirectoryConnection& conn, const Places& places,
                          const std::vector<people::User>& users, std::vector<LdapEntry>& into) {
  auto names = namedAccounts(users);
  for (std::size_t first = 0; first < names.size(); first += kNamesPerSearch) {
    std::string any;
    for (std::size_t i = first; i < std::min(names.size(), first + kNamesPerSearch); ++i)
      any += "(cn=" + escapeFilterValue(names[i]) + ")";
    // For the names ann and bob this gives
    // (&(objectClass=user)(objectClass=person)(|(cn=ann)(cn=bob))).
    auto filter = fmt::format("(&{}(|{}))", kAccountClasses, any);
    if (auto r =
            reader.read(conn, everything(places.directoryRoot, LdapScope::Subtree, filter), into);
        !r)
      return r;
  }
  // Starting with a fixed term keeps the "|" group from being empty when there are no organisation
  // keys. A key "abc" adds (cn=abc-*); the star stands outside the escaped part, so it stays a
  // wildcard.
  std::string mailboxes = "(cn=smb-*)";
  for (const auto& key : places.orgKeys) mailboxes += "(cn=" + escapeFilterValue(key) + "-*)";
  auto filter = fmt::format("(&{}(|{}))", kAccountClasses, mailboxes);
  return reader.read(conn, everything(places.directoryRoot, LdapScope::Subtree, filter), into);
}

// Members outside the organisation's subtree that no search above found.
Result<void> readNamedMembers(Reader& reader, DirectoryConnection& conn,
                              std::vector<LdapEntry>& entries) {
  // The names are gathered before anything is read, because reading appends to `entries` and could
  // invalidate the loop over it. This is a single pass: members of the entries fetched here are
  // not followed further.
  std::set<std::string> missing;
  for (const auto& entry : entries)
    for (const auto& member : entry.GetAttributeValues("member"))
      if (!reader.has(member)) missing.insert(member);
  // Base scope fetches just the entry of that name. Two spellings of one name may both be
  // searched, but the Reader stores the entry once.
  for (const auto& dn : missing) {
    auto r = reader.read(conn, everything(dn, LdapScope::Base, "(objectClass=*)"), entries);
    // A member the directory no longer holds is the organisation's dangling
    // reference, copied as it is.
    if (!r && r.error().message.find("No such object") == std::string::npos) return r;
  }
  return {};
}

// A parent's name has fewer parts than its child's, so ordering by depth puts it first. The stable
// sort keeps entries of equal depth in the order they were read.
void sortParentsFirst(std::vector<LdapEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return dnDepth(a.dn) < dnDepth(b.dn); });
}

// "groups/abc" becomes "abc"; 7 is the length of "groups/". A name without the prefix, also an
// empty one, comes back unchanged.
std::string groupId(const std::string& name) {
  return name.starts_with("groups/") ? name.substr(7) : name;
}

// Leaves the key out when the value is empty, so a group without a parent has no "parent" at all.
void putText(fields::Json& node, const char* key, const std::string& value) {
  if (!value.empty()) node[key] = value;
}

fields::Json groupNode(const people::Group& g) {
  fields::Json node = fields::Json::object();
  node["id"] = groupId(g.name());
  putText(node, "parent", groupId(g.parent_name()));
  if (g.object_type() != people::GROUP_OBJECT_TYPE_UNSPECIFIED) {
    std::string type = people::GroupObjectType_Name(g.object_type());
    node["type"] = type.substr(std::string_view("GROUP_OBJECT_TYPE_").size());
  }
  putText(node, "displayName", g.display_name());
  putText(node, "titleDe", g.title_de());
  putText(node, "description", g.description());
  putText(node, "email", g.email());
  // A group without members gets no "members" key, not an empty list.
  if (g.members_size() > 0) {
    node["members"] = fields::Json::array();
    for (const auto& m : g.members()) node["members"].push_back(m);
  }
  return node;
}

// The name is written whole here, unlike group ids, which lose their prefix.
fields::Json userNode(const people::User& u) {
  fields::Json node = fields::Json::object();
  node["name"] = u.name();
  putText(node, "username", u.username());
  putText(node, "email", u.email());
  putText(node, "givenName", u.given_name());
  putText(node, "familyName", u.family_name());
  return node;
}

// Puts "# " before each line: "a\nb" becomes "# a\n# b\n". A trailing newline adds no extra line,
// and an empty header gives an empty string.
std::string commented(std::string_view header) {
  std::string out;
  std::size_t start = 0;
  while (start < header.size()) {
    auto end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    out += "# " + std::string(header.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  return out;
}

}  // namespace

// The argument is lower-cased before an exact lookup, so a name added to this list must be in
// lower case or it will never match.
bool isSecretAttribute(std::string_view name) {
  static const std::set<std::string, std::less<>> secret = {"userpassword",
                                                            "unicodepwd",
                                                            "dbcspwd",
                                                            "ntpwdhistory",
                                                            "lmpwdhistory",
                                                            "supplementalcredentials",
                                                            "msds-managedpassword",
                                                            "ms-mcs-admpwd",
                                                            "mslaps-password",
                                                            "mslaps-encryptedpassword",
                                                            "userpkcs12",
                                                            "sambantpassword",
                                                            "sambalmpassword",
                                                            "authpassword",
                                                            "krbprincipalkey"};
  return secret.contains(lowerAscii(name));
}

// The order of the steps matters: users are needed for the account search, and the member search
// looks through the entries the two directory searches before it have stored. The first failure
// ends the whole read, and nothing partial is returned.
Result<Institution> readInstitution(DirectoryConnection& directory, DirectoryConnection* accounts,
                                    GroupManager& people, const Places& places,
                                    std::ostream& progress) {
  Institution out;
  Reader reader(progress);

  progress << "Reading People's groups and users\n";
  auto groups = people.ListWithMembers();
  if (!groups) return wrap(groups.error(), "reading People's groups: {}");
  auto users = people.ListAllUsers();
  if (!users) return wrap(users.error(), "reading People's users: {}");
  out.groups = std::move(*groups);
  out.users = std::move(*users);
  progress << "  " << out.groups.size() << " groups, " << out.users.size() << " users\n";

  progress << "Reading the directory below " << places.organisation << "\n";
  if (auto r = reader.read(directory,
                           everything(places.organisation, LdapScope::Subtree, "(objectClass=*)"),
                           out.directory);
      !r)
    return wrap(r.error(), "reading {}: {}", places.organisation);
  progress << "Reading the accounts the organisation names below " << places.directoryRoot << "\n";
  if (auto r = readAccounts(reader, directory, places, out.users, out.directory); !r)
    return wrap(r.error(), "reading the accounts: {}");
  if (auto r = readNamedMembers(reader, directory, out.directory); !r)
    return wrap(r.error(), "reading the members' accounts: {}");
  progress << "  " << out.directory.size() << " entries\n";

  // A null `accounts` skips the guests and leaves out.accounts empty. The progress count restarts,
  // while the names already seen stay in force.
  if (accounts) {
    reader.nextSource();
    progress << "Reading the guests below " << places.accountsBase << "\n";
    if (auto r = reader.read(*accounts,
                             everything(places.accountsBase, LdapScope::Subtree, "(objectClass=*)"),
                             out.accounts);
        !r)
      return wrap(r.error(), "reading {}: {}", places.accountsBase);
    progress << "  " << out.accounts.size() << " entries\n";
  }
  // Sorted after the last read, since accounts and members were appended behind the subtree
  // regardless of depth.
  sortParentsFirst(out.directory);
  sortParentsFirst(out.accounts);
  return out;
}

// Both lists are written even when empty, so "groups" and "users" are present in each seed.
std::string peopleYaml(const Institution& institution, std::string_view header) {
  fields::Json doc = fields::Json::object();
  doc["groups"] = fields::Json::array();
  for (const auto& g : institution.groups) doc["groups"].push_back(groupNode(g));
  doc["users"] = fields::Json::array();
  for (const auto& u : institution.users) doc["users"].push_back(userNode(u));
  return commented(header) + jsonToYaml(doc);
}

std::string orgLdif(const Institution& institution, std::string_view header) {
  // The extra newline puts a blank line between the comment header and the first record.
  std::string out = commented(header) + "\n";
  for (const auto* part : {&institution.directory, &institution.accounts})
    for (const auto& entry : *part) out += ldifRecord(entry);
  return out;
}

}  // namespace ferroxctl::snapshot
