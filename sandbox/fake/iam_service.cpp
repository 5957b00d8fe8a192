/*
 * Answers HTTPS requests about groups, mailing lists, accounts and mailboxes from an LDAP
 * directory. serve() checks the Basic credentials, splits the raw path, has classify() name the
 * operation and, unless a script supplies the answer, passes it to dispatch(), which connects to
 * the directory and runs one operation at a time. An update collects its attribute changes in a
 * list, sends them together and answers with the entry read back. Scripts, hook and call counts
 * have a lock of their own, so a test can steer the service while requests run.
 */
#include "fake/iam_service.hpp"

#include <httplib.h>
#include <re2/re2.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>

#include "fake/directory_admin.hpp"
#include "fake/http_serving.hpp"
#include "fake/ldap_text.hpp"
#include "fake/signin_keys.hpp"
#include "support/base64.hpp"
#include "support/files.hpp"
#include "support/text.hpp"

namespace ferroxsandbox {
namespace {

using json = nlohmann::json;
using ferroxctl::Result;
using Scope = LdapScope;

constexpr std::string_view kBase = "/iam-ws-legacy/";
constexpr const char* kJson = "application/json";
// Sent with 409 by FX_MAILBOX, so reading, creating and modifying a mailbox refuse a disabled
// service alike.
constexpr const char* kDisabled = "Service 'Mailbox' is not enabled (state = DISABLED)";

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = kJson;
};

Reply answer(int status, const json& body) { return {status, body.dump(), kJson}; }
// Repeats the HTTP status in the body: problem(404, "not found") sends {"message":"not
// found","status":404}.
Reply problem(int status, const std::string& message) {
  return answer(status, {{"status", status}, {"message", message}});
}

bool sameText(const std::string& a, const std::string& b) {
  return ferroxctl::equalsIgnoringCase(a, b);
}

// The path segments below the base path, each percent-decoded on its own; nothing
// when the target is not below it or holds a broken escape.
std::optional<std::vector<std::string>> segmentsOf(std::string_view target, std::string_view base) {
  // Works on the raw target, since a name may hold an encoded slash: below the base,
  // "groupmgr/group/a%2Fb" gives three segments, the last being "a/b". Without a '?' find()
  // returns npos and substr() keeps the whole target.
  target = target.substr(0, target.find('?'));
  if (!target.starts_with(base)) return std::nullopt;
  target.remove_prefix(base.size());
  // Starts with one empty segment, so the bare base path gives {""}, and a trailing slash adds an
  // empty last segment. classify() matches neither.
  std::vector<std::string> out(1);
  for (size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '/') {
      out.emplace_back();
    } else if (c == '%') {
      // Both digits must lie inside the target, so "%4" at its end fails the whole path. The digit
      // checks below also keep std::stoi from throwing or accepting a sign or a blank.
      if (i + 2 >= target.size()) return std::nullopt;
      auto hex = std::string(target.substr(i + 1, 2));
      if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
          !std::isxdigit(static_cast<unsigned char>(hex[1])))
        return std::nullopt;
      out.back() += static_cast<char>(std::stoi(hex, nullptr, 16));
      i += 2;
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Which operation a request is, with its path parameters.
struct Call {
  std::string operation;  // empty: no such resource or method
  // In path order. dispatch() indexes them without a check, so a pattern in classify() must pass
  // as many as its operation reads.
  std::vector<std::string> args;
  // Used when operation is empty: 404 for an unknown path, 405 when the path exists but not with
  // this method.
  int refusal = 404;
};

// Tries one path pattern after another, then chooses the operation by HTTP method. The operation
// names are also the ones dispatch() tests and the keys of scripts and call counts, so a renamed
// operation has to change in those places too.
Call classify(const std::string& method, const std::vector<std::string>& s, bool hasBody) {
  // An empty string in a pattern stands for a parameter and needs a segment that is not empty;
  // other strings must match exactly, case included. {"mailinglists", ""} fits "mailinglists/x"
  // but not "mailinglists/".
  auto is = [&](std::initializer_list<const char*> fixed) {
    if (s.size() != fixed.size()) return false;
    size_t i = 0;
    for (const char* f : fixed) {
      if (*f && s[i] != f) return false;
      if (!*f && s[i].empty()) return false;
      ++i;
    }
    return true;
  };
  auto pick = [&](std::initializer_list<std::pair<const char*, const char*>> byMethod,
                  std::vector<std::string> args) {
    for (const auto& [m, op] : byMethod)
      if (method == m) return Call{op, std::move(args)};
    return Call{"", {}, 405};
  };
  if (is({"groupmgr", "group"})) return pick({{"POST", "Create1"}}, {});
  if (is({"groupmgr", "group", ""}))
    return pick({{"GET", "Read2"}, {"PUT", "UpdateGroup1"}}, {s[2]});
  if (is({"groupmgr", "group", "", "members", ""}))
    return pick({{"PUT", "UpdatePutGroupMembers2"}}, {s[2], s[4]});
  if (is({"mailinglists", ""})) return pick({{"GET", "Read1"}}, {s[1]});
  if (is({"mailinglists", "", "members", ""}))
    return pick({{"PUT", "ModifyPutMembers1"}}, {s[1], s[3]});
  if (is({"usermgr", "user", ""})) return pick({{"GET", "Read"}}, {s[2]});
  // Must stand before the general service pattern below, which would fit "Mailbox" too. A POST
  // with a body creates the mailbox from the given fields; without one it grants the service with
  // defaults. "Mailbox" is passed as second argument because grantService() expects the service's
  // name.
  if (is({"usermgr", "user", "", "service", "Mailbox"}))
    return pick({{"GET", "ReadMailbox1"},
                 {"POST", hasBody ? "CreateMailbox1" : "GrantService1"},
                 {"PUT", "ModifyMailbox1"}},
                {s[2], "Mailbox"});
  if (is({"usermgr", "user", "", "service", ""}))
    return pick({{"POST", "GrantService1"}}, {s[2], s[4]});
  if (is({"usermgr", "person", ""}))
    return pick({{"POST", "CreateUser1"}, {"DELETE", "DeleteUser1"}}, {s[2]});
  return {};
}

std::string first(const LdapEntry& e, std::string_view name) { return e.GetAttributeValue(name); }
const std::vector<std::string>& values(const LdapEntry& e, std::string_view name) {
  return e.GetAttributeValues(name);
}
bool has(const LdapEntry& e, std::string_view name) { return !values(e, name).empty(); }

// The value of the first RDN of `dn` ("CN=a\\,b,OU=x" gives "a,b"), its escapes undone.
std::string firstRdnValue(const std::string& dn) {
  auto eq = dn.find('=');
  if (eq == std::string::npos) return "";
  std::string out;
  for (size_t i = eq + 1; i < dn.size(); ++i) {
    char c = dn[i];
    // Ends the value at the next RDN or at the next part of a multi-valued one. Escaped separators
    // do not reach this test, as the branch below steps over them.
    if (c == ',' || c == '+') break;
    if (c == '\\' && i + 1 < dn.size()) {
      // The hex form has to be tried first: "CN=a\2Cb" gives "a,b", while the plain form would
      // take only the "2" and give "a2Cb".
      if (i + 2 < dn.size() && std::isxdigit(static_cast<unsigned char>(dn[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(dn[i + 2]))) {
        out += static_cast<char>(std::stoi(dn.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += dn[++i];
      }
      continue;
    }
    out += c;
  }
  return out;
}

// `dn` with every RDN value's escapes undone and its letters lower-cased, so
// two spellings of one entry ("CN=a\+b,OU=x" and "cn=a\2Bb,ou=x") compare equal.
std::string dnKey(const std::string& dn) {
  std::string out;
  // Writes an escaped character in one fixed form: "\+" and "\2B" both become "\+", while "\62"
  // becomes a plain "b".
  auto put = [&](char c) {
    // A character with a meaning in a DN stays apart from the separators.
    if (std::string_view(",+\"\\<>;=").find(c) != std::string_view::npos) out += '\\';
    out += c;
  };
  for (size_t i = 0; i < dn.size(); ++i) {
    char c = dn[i];
    if (c == '\\' && i + 2 < dn.size() && std::isxdigit(static_cast<unsigned char>(dn[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(dn[i + 2]))) {
      put(static_cast<char>(std::stoi(dn.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else if (c == '\\' && i + 1 < dn.size()) {
      put(dn[++i]);
    } else {
      out += c;
    }
  }
  // Lower-casing comes last, so letters that arrived as hex escapes are folded too: "\42" gives
  // "B", then "b".
  return ferroxctl::lowerAscii(out);
}
bool sameDn(const std::string& a, const std::string& b) { return dnKey(a) == dnKey(b); }

// whenCreated/whenChanged as the directory writes them: "YYYYMMDDHHMMSS.0Z".
std::string directoryTimeNow() {
  // gmtime_r fills a local tm, whereas gmtime shares one buffer between threads, and requests may
  // be served on several.
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S.0Z", &tm);
  return buf;
}

// Texts of an optional key: absent or null is nothing; anything but text is refused.
struct BodyError {
  // Thrown by text() and names() and turned into a 400 by dispatch(), so operations can read
  // fields without testing their types. Both helpers must be called inside dispatch()'s try block,
  // the one place that catches it.
  std::string message;
};
// Keeps "not sent" apart from "sent empty": a missing or null key gives nullopt, "" an empty
// string. updateGroup() and modifyMailbox() rely on this, leaving the attribute alone in the first
// case and removing texts such as the description in the second.
std::optional<std::string> text(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw BodyError{std::string(key) + " must be text"};
  return it->get<std::string>();
}
// An empty request body arrives as null and counts as an empty list. Repeats are dropped, so
// ["a","b","a"] gives {"a","b"}; the comparison is exact, so "A" and "a" both stay.
std::vector<std::string> names(const json& body) {
  if (body.is_null()) return {};
  if (!body.is_array()) throw BodyError{"the body must be a list of account names"};
  std::vector<std::string> out;
  for (const auto& n : body) {
    if (!n.is_string()) throw BodyError{"the body must be a list of account names"};
    if (std::find(out.begin(), out.end(), n.get<std::string>()) == out.end())
      out.push_back(n.get<std::string>());
  }
  return out;
}

// The quota attributes of the directory and their texts.
struct QuotaForm {
  const char* text;
  const char* storage;  // nullptr: the database default (5 GB)
};
// Read in both directions, by quotaText() and quotaChanges(), so a further size needs one row
// here. The storage numbers are not the texts converted to KB (200MB would be 204800) and cannot
// be computed from them.
constexpr QuotaForm kQuotas[] = {
    {"5GB", nullptr}, {"200MB", "163840"}, {"1GB", "819200"}, {"10GB", "9728000"}};

// mDBUseDefaults wins over a storage value beside it. Otherwise "163840" gives "200MB", an empty
// storage "1GB", and a number outside the table such as "500000" is shown as "500000KB".
std::string quotaText(const LdapEntry& e) {
  if (first(e, "mDBUseDefaults") == "TRUE") return "5GB";
  std::string storage = first(e, "mDBStorageQuota");
  if (storage.empty()) return "1GB";
  for (const auto& q : kQuotas)
    if (q.storage && storage == q.storage) return q.text;
  return storage + "KB";
}

// Gives the changes that store a quota, or nothing for a text not in the table. "200MB" sets
// mDBUseDefaults to FALSE and mDBStorageQuota to 163840; "5GB" sets TRUE and removes an old
// storage value.
std::optional<std::vector<AttributeChange>> quotaChanges(const LdapEntry& e,
                                                         const std::string& text) {
  for (const auto& q : kQuotas) {
    if (text != q.text) continue;
    std::vector<AttributeChange> c{
        {AttributeChange::Replace, "mDBUseDefaults", {q.storage ? "FALSE" : "TRUE"}}};
    // The delete is sent only when the attribute exists: LDAP refuses to delete a missing one,
    // which would fail the whole modification. setOrClear() guards its delete for the same reason.
    if (q.storage)
      c.push_back({AttributeChange::Replace, "mDBStorageQuota", {q.storage}});
    else if (has(e, "mDBStorageQuota"))
      c.push_back({AttributeChange::Delete, "mDBStorageQuota", {}});
    return c;
  }
  return std::nullopt;
}

// Sets `attr` to `value`, or removes it for an empty value (the directory holds no empty texts).
void setOrClear(const LdapEntry& e, std::vector<AttributeChange>& c, const char* attr,
                const std::string& value) {
  if (!value.empty())
    c.push_back({AttributeChange::Replace, attr, {value}});
  else if (has(e, attr))
    c.push_back({AttributeChange::Delete, attr, {}});
}

// The service states of an account: "kelService" values, and the Mailbox
// service of any account with a mail address.
std::map<std::string, std::string> services(const LdapEntry& e) {
  // Splits at the last colon: "Mailbox:DISABLED" gives Mailbox the state DISABLED, and a value
  // without a colon counts as ENABLED.
  std::map<std::string, std::string> out;
  for (const auto& v : values(e, "kelService")) {
    auto colon = v.rfind(':');
    out[v.substr(0, colon)] = colon == std::string::npos ? "ENABLED" : v.substr(colon + 1);
  }
  // Comes after the loop so that a stored state wins: an account with a mail address and
  // "Mailbox:DISABLED" stays disabled.
  if (!out.contains("Mailbox") && has(e, "mail")) out["Mailbox"] = "ENABLED";
  return out;
}

// Rewrites the whole kelService attribute, since Replace drops whatever is not listed. Enabling
// Mailbox on {"Mailbox:DISABLED", "X:ENABLED"} gives {"X:ENABLED", "Mailbox:ENABLED"}.
std::vector<AttributeChange> serviceChanges(const LdapEntry& e, const std::string& service,
                                            const std::string& state) {
  std::vector<std::string> kept;
  for (const auto& v : values(e, "kelService"))
    if (!sameText(v.substr(0, v.rfind(':')), service)) kept.push_back(v);
  kept.push_back(service + ":" + state);
  std::vector<AttributeChange> c;
  const auto& classes = values(e, "objectClass");
  bool aux = std::any_of(classes.begin(), classes.end(),
                         [](const std::string& o) { return sameText(o, "kelIamObject"); });
  // Added only if missing, because LDAP refuses to add a value the entry already holds.
  if (!aux) c.push_back({AttributeChange::Add, "objectClass", {"kelIamObject"}});
  c.push_back({AttributeChange::Replace, "kelService", kept});
  return c;
}

// Leaves the key out for an empty value, so a client sees an unset attribute as absent and not as
// an empty text.
void putIf(json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

// Takes the names from the DNs alone, without a look-up: "CN=aberg,OU=x" gives "aberg".
std::vector<std::string> memberNames(const LdapEntry& e) {
  std::vector<std::string> out;
  for (const auto& dn : values(e, "member")) out.push_back(firstRdnValue(dn));
  return out;
}

json groupJson(const LdapEntry& e) {
  json j = {{"name", first(e, "cn")},
            {"description", first(e, "description")},
            {"admingroup", ""},
            {"type", "Custom"},
            {"targets", values(e, "kelTargets")},
            {"members", memberNames(e)}};
  putIf(j, "gidNumber", first(e, "gidNumber"));
  putIf(j, "cre_date", first(e, "whenCreated"));
  putIf(j, "mod_date", first(e, "whenChanged"));
  return j;
}

// The institution keeps the security groups of shared mailboxes
// ("morna-smb-<number>") as universal groups, every other list as global.
bool isSharedMailboxGroup(const std::string& cn) {
  // Compiled once and shared by later calls. FullMatch covers the entire name: "morna-smb-12"
  // fits, "morna-smb-1234" and "morna-smb-12-x" do not.
  static const RE2 pattern("morna-smb-[0-9]{1,3}");
  return RE2::FullMatch(cn, pattern);
}

// Members are given as full DNs here, where groupJson() gives names. memberOf and membersImported
// are fixed empty arrays, as nothing is computed for them.
json listJson(const LdapEntry& e) {
  const std::string cn = first(e, "cn");
  json j = {{"listName", cn},
            {"mailNickname", cn},
            {"groupType", isSharedMailboxGroup(cn) ? "universal" : "global"},
            {"members", values(e, "member")},
            {"memberOf", json::array()},
            {"membersImported", json::array()},
            {"proxyAddresses", values(e, "proxyAddresses")}};
  putIf(j, "description", first(e, "description"));
  putIf(j, "displayName", first(e, "displayName"));
  putIf(j, "gidNumber", first(e, "gidNumber"));
  putIf(j, "mail", first(e, "mail"));
  return j;
}

// The flags are the texts "true" and "false", not JSON booleans. A state other than ENABLED counts
// as not enabled, and a mailbox known only by its mail address is listed too, since the list comes
// from services().
json userJson(const LdapEntry& e) {
  json j = {{"username", first(e, "cn")}, {"enabled", "true"}, {"services", json::array()}};
  for (const auto& [name, state] : services(e))
    j["services"].push_back({{"name", name},
                             {"enabled", state == "ENABLED" ? "true" : "false"},
                             {"Assigned by", "iam"}});
  putIf(j, "givenName", first(e, "givenName"));
  putIf(j, "sn", first(e, "sn"));
  putIf(j, "gidNumber", first(e, "gidNumber"));
  putIf(j, "uidNumber", first(e, "uidNumber"));
  putIf(j, "home_directory", first(e, "homeDirectory"));
  putIf(j, "login_shell", first(e, "loginShell"));
  putIf(j, "memo", first(e, "description"));
  putIf(j, "cre_date", first(e, "whenCreated"));
  putIf(j, "mod_date", first(e, "whenChanged"));
  return j;
}

json mailboxJson(const LdapEntry& e) {
  json j = {{"quota", quotaText(e)},
            {"isHidden", first(e, "msExchHideFromAddressLists") == "TRUE" ? "TRUE" : "FALSE"},
            {"proxyAddresses", values(e, "proxyAddresses")}};
  for (const char* key : {"description", "displayName", "givenName", "sn", "mail", "homeDirectory",
                          "homeDrive", "loginShell", "profilePath", "unixHomeDirectory"})
    putIf(j, key, first(e, key));
  return j;
}

// "morna-x" style numbers: the next after the largest in use, at least `floor`.
std::string nextNumber(const std::vector<LdapEntry>& entries, const char* attr, long floor) {
  // Goes one past the largest number found and leaves gaps unfilled: with floor 60000, no entries
  // give 60000, and entries with 60000 and 60004 give 60005.
  long next = floor;
  for (const auto& e : entries) {
    // std::stol throws on text that is no number or does not fit a long; such an entry is passed
    // over and does not fail the request.
    try {
      next = std::max(next, std::stol(first(e, attr)) + 1);
    } catch (...) {
    }
  }
  return std::to_string(next);
}

}  // namespace

// Two locks divide the state. mu guards the scripts, the hook and the counts and is held briefly;
// changes is held for a whole directory operation. serve() has released mu before dispatch() takes
// changes, so a slow directory does not block script() or calls().
struct IamService::Impl {
  Options options;
  SandboxContext ctx;
  std::string instanceFile;
  // Opened for each request, as slapd may start after the services and restart under them.
  std::unique_ptr<DirectoryAdmin> directory;
  // Kept because createPersona() opens a second connection from it, to the account directory.
  DirectoryInstance instance;  // as loaded by the last connect()
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string authorization;
  CallDelay delay;

  mutable std::mutex mu;  // scripts and counters
  std::map<std::string, Script> scripts;
  RequestHook requestHook;
  std::map<std::string, int> calls;
  std::unique_ptr<RequestLog> requests = std::make_unique<RequestLog>();
  std::mutex changes;  // one operation at a time sees and changes the directory

  // --- directory look-ups ---------------------------------------------------
  struct Places {
    // Where one request searches: accounts below suffix, groups directly in custom, lists directly
    // in lists; new personas go into people. custom lies inside lists, so findList() has to stay
    // OneLevel, or a custom group would pass for a mailing list.
    std::string suffix, lists, custom, people;
  };
  // Reads the instance file anew each time, so a directory restarted with other settings is
  // followed. The members are set only once both steps have succeeded.
  Result<Places> connect() {
    auto dir = DirectoryInstance::load(instanceFile, ctx.caCertFile);
    if (!dir) return std::unexpected(dir.error());
    auto admin = DirectoryAdmin::open(dir->uri, dir->caFile, dir->adAdminDn, dir->adminPassword);
    if (!admin) return std::unexpected(admin.error());
    directory = std::move(*admin);
    instance = *dir;
    return Places{dir->adSuffix, dir->listsContainer(), "OU=Custom," + dir->listsContainer(),
                  dir->peopleContainer()};
  }
  // Attributes without values are skipped, as an LDAP entry cannot hold one.
  Result<void> addEntry(const std::string& dn,
                        const std::map<std::string, std::vector<std::string>>& attributes) {
    std::vector<LdapAttribute> list;
    for (const auto& [name, values] : attributes)
      if (!values.empty()) list.push_back({name, values});
    return directory->add(dn, list);
  }
  // The two layers differ in meaning: an error is a failed search, an empty optional a search that
  // found nothing. Operations turn the first into 500 and the second into an answer of their own,
  // such as 404. If several entries fit, the first is taken.
  Result<std::optional<LdapEntry>> findOne(const std::string& base, Scope scope,
                                           const std::string& filter) {
    auto found = directory->search(base, filter, scope);
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::optional<LdapEntry>();
    return std::optional<LdapEntry>(std::move(found->front()));
  }
  Result<std::optional<LdapEntry>> findGroup(const Places& p, const std::string& name) {
    return findOne(p.custom, Scope::OneLevel,
                   "(&(objectClass=group)(cn=" + filterValue(name) + "))");
  }
  Result<std::optional<LdapEntry>> findList(const Places& p, const std::string& name) {
    return findOne(p.lists, Scope::OneLevel,
                   "(&(objectClass=group)(cn=" + filterValue(name) + "))");
  }
  Result<std::optional<LdapEntry>> findAccount(const Places& p, const std::string& name) {
    return findOne(p.suffix, Scope::Subtree, "(&(objectClass=user)(cn=" + filterValue(name) + "))");
  }
  // Takes contacts as well as accounts, but no groups, so listMembers() reports a name that only a
  // group bears as undetectable.
  Result<std::optional<LdapEntry>> findListMember(const Places& p, const std::string& name) {
    return findOne(p.suffix, Scope::Subtree,
                   "(&(|(objectClass=user)(objectClass=contact))(cn=" + filterValue(name) + "))");
  }
  // Read after a change so that the answer shows what the directory stored and not what was sent.
  // Finding nothing is an error here, since the entry has just been written.
  Result<LdapEntry> reread(const std::string& dn) {
    auto e = findOne(dn, Scope::Base, "(objectClass=*)");
    if (!e) return std::unexpected(e.error());
    if (!*e) return ferroxctl::fail("{} vanished", dn);
    return std::move(**e);
  }

  // --- operations ---------------------------------------------------------
  Reply dispatch(const Call& call, const std::string& body);
  Reply createGroup(const Places& p, const json& body);
  Reply readGroup(const Places& p, const std::string& name);
  Reply updateGroup(const Places& p, const std::string& name, const json& body);
  Reply groupMembers(const Places& p, const std::string& name, const std::string& action,
                     const json& body);
  Reply readList(const Places& p, const std::string& name);
  Reply listMembers(const Places& p, const std::string& name, const std::string& action,
                    const json& body);
  Reply readUser(const Places& p, const std::string& name);
  Reply grantService(const Places& p, const std::string& name, const std::string& service);
  Reply createPersona(const Places& p, const std::string& person, const json& body);
  Reply deletePersona(const Places& p, const std::string& name);
  Reply readMailbox(const Places& p, const std::string& name);
  Reply createMailbox(const Places& p, const std::string& name, const json& body);
  Reply modifyMailbox(const Places& p, const std::string& name, const json& body);

  void serve(const httplib::Request& req, httplib::Response& res);
  void control(const httplib::Request& req, httplib::Response& res,
               const std::vector<std::string>& segments);
};

// A change's outcome as a value FX_TRY can take.
Result<bool> done(Result<void> r) {
  if (!r) return std::unexpected(r.error());
  return true;
}

// Gives the value of a Result or, on an error, leaves the enclosing function with a 500. It is a
// GNU statement expression, so the return acts on the function that uses it, which must return a
// Reply. Destructors still run on that path, which frees dispatch()'s lock and connection.
#define FX_TRY(expr)                                                  \
  ({                                                                  \
    auto _r = (expr);                                                 \
    if (!_r) return problem(500, "directory: " + _r.error().message); \
    std::move(*_r);                                                   \
  })

// Parses the body, locks, connects and runs the operation. An empty body stays null, which names()
// reads as an empty list and which the operations that need an object refuse with 400.
Reply IamService::Impl::dispatch(const Call& c, const std::string& text) {
  json body = nullptr;
  if (!text.empty()) {
    body = json::parse(text, nullptr, false);
    if (body.is_discarded()) return problem(400, "the body is not JSON");
  }
  // Taken before connect(), because directory and instance are shared members, and held to the
  // end, so that a check such as "this name is free" still holds when the change is written.
  std::lock_guard lock(changes);
  Places p = FX_TRY(connect());
  // Closes the connection on every way out from here. Declared after the lock, it is destroyed
  // first, so directory is reset while changes is still held.
  struct Close {
    std::unique_ptr<DirectoryAdmin>& d;
    ~Close() { d.reset(); }
  } close{directory};
  try {
    const auto& a = c.args;
    if (c.operation == "Create1") return createGroup(p, body);
    if (c.operation == "Read2") return readGroup(p, a[0]);
    if (c.operation == "UpdateGroup1") return updateGroup(p, a[0], body);
    if (c.operation == "UpdatePutGroupMembers2") return groupMembers(p, a[0], a[1], body);
    if (c.operation == "Read1") return readList(p, a[0]);
    if (c.operation == "ModifyPutMembers1") return listMembers(p, a[0], a[1], body);
    if (c.operation == "Read") return readUser(p, a[0]);
    if (c.operation == "GrantService1") return grantService(p, a[0], a[1]);
    if (c.operation == "CreateUser1") return createPersona(p, a[0], body);
    if (c.operation == "DeleteUser1") return deletePersona(p, a[0]);
    if (c.operation == "ReadMailbox1") return readMailbox(p, a[0]);
    if (c.operation == "CreateMailbox1") return createMailbox(p, a[0], body);
    if (c.operation == "ModifyMailbox1") return modifyMailbox(p, a[0], body);
  } catch (const BodyError& e) {
    return problem(400, e.message);
  }
  return problem(404, "not found");
}

// Refuses a taken name with 409, adds the entry below OU=Custom and answers with it as read back.
// Choosing the gidNumber and adding the entry happen under dispatch()'s lock, so two requests do
// not pick the same number.
Reply IamService::Impl::createGroup(const Places& p, const json& body) {
  if (!body.is_object()) return problem(400, "the body must be a group");
  std::string name = text(body, "name").value_or("");
  if (name.empty()) return problem(400, "a group needs a name");
  if (FX_TRY(findGroup(p, name))) return problem(409, "Group " + name + " already exists");
  auto all = FX_TRY(directory->search(p.custom, "(objectClass=group)", Scope::OneLevel));
  std::map<std::string, std::vector<std::string>> attrs = {
      {"objectClass", {"top", "group"}},
      {"cn", {name}},
      {"name", {name}},
      {"gidNumber", {nextNumber(all, "gidNumber", 60000)}},
      {"whenCreated", {directoryTimeNow()}},
      {"whenChanged", {directoryTimeNow()}}};
  if (auto d = text(body, "description"); d && !d->empty()) attrs["description"] = {*d};
  // Missing, null and empty targets add nothing. A filled list brings the class kelIamObject along
  // with kelTargets.
  if (auto t = body.find("targets"); t != body.end() && !t->is_null()) {
    auto targets = names(*t);
    if (!targets.empty()) {
      attrs["objectClass"].push_back("kelIamObject");
      attrs["kelTargets"] = targets;
    }
  }
  std::string dn = cnName(name) + "," + p.custom;
  FX_TRY(done(addEntry(dn, attrs)));
  return answer(200, groupJson(FX_TRY(reread(dn))));
}

Reply IamService::Impl::readGroup(const Places& p, const std::string& name) {
  auto g = FX_TRY(findGroup(p, name));
  if (!g) return problem(404, "Group " + name + " not found");
  return answer(200, groupJson(*g));
}

Reply IamService::Impl::updateGroup(const Places& p, const std::string& name, const json& body) {
  if (!body.is_object()) return problem(400, "the body must be a group update");
  auto g = FX_TRY(findGroup(p, name));
  if (!g) return problem(404, "Group " + name + " not found");
  // A client may send the name back unchanged; one that differs, even only in case, is refused.
  if (auto n = text(body, "name"); n && *n != first(*g, "cn"))
    return problem(400, "a group cannot be renamed");
  std::vector<AttributeChange> c;
  // whenChanged is written whether or not a description was sent, so the list handed to modify()
  // is never empty.
  if (auto d = text(body, "description")) setOrClear(*g, c, "description", *d);
  c.push_back({AttributeChange::Replace, "whenChanged", {directoryTimeNow()}});
  FX_TRY(done(directory->modify(g->dn, c)));
  return answer(200, groupJson(FX_TRY(reread(g->dn))));
}

// Collects the DNs to add or delete and hands them to modify() in one call. Names that change
// nothing are passed over silently: on add_forgiving those already in the group or unknown, on del
// those not in it.
Reply IamService::Impl::groupMembers(const Places& p, const std::string& name,
                                     const std::string& action, const json& body) {
  if (action != "add_forgiving" && action != "del")
    return problem(400, "unknown member action " + action);
  auto g = FX_TRY(findGroup(p, name));
  if (!g) return problem(404, "Group " + name + " not found");
  std::vector<std::string> add, del;
  const auto& current = values(*g, "member");
  for (const auto& n : names(body)) {
    // Compares the name with the stored member DNs, so del needs no look-up and can also remove a
    // member whose own entry is gone.
    auto member = std::find_if(current.begin(), current.end(), [&](const std::string& dn) {
      return sameText(firstRdnValue(dn), n);
    });
    if (action == "del") {
      if (member != current.end()) del.push_back(*member);
      continue;
    }
    if (member != current.end()) continue;
    // A group's members are accounts or other groups of the organisation.
    if (auto account = FX_TRY(findAccount(p, n)))
      add.push_back(account->dn);
    else if (auto group = FX_TRY(findGroup(p, n)))
      add.push_back(group->dn);
  }
  std::vector<AttributeChange> c;
  if (!add.empty()) c.push_back({AttributeChange::Add, "member", add});
  if (!del.empty()) c.push_back({AttributeChange::Delete, "member", del});
  // With nothing to change there is no write and whenChanged keeps its value; the answer is still
  // 200 with the group.
  if (!c.empty()) {
    c.push_back({AttributeChange::Replace, "whenChanged", {directoryTimeNow()}});
    FX_TRY(done(directory->modify(g->dn, c)));
  }
  return answer(200, groupJson(FX_TRY(reread(g->dn))));
}

Reply IamService::Impl::readList(const Places& p, const std::string& name) {
  auto l = FX_TRY(findList(p, name));
  if (!l) return problem(404, "Mailing list " + name + " not found");
  return answer(200, listJson(*l));
}

// Sorts each name into acknowledged, failed or undetectable and answers 202 with that trail, even
// if nothing changed. Adding a, b and zz to a list that holds a, with zz unknown, gives
// acknowledged "b", failed "a (already a member)", undetectable "zz" and parameter_list "a,b,zz".
Reply IamService::Impl::listMembers(const Places& p, const std::string& name,
                                    const std::string& action, const json& body) {
  if (action != "add" && action != "del") return problem(400, "unknown member action " + action);
  auto l = FX_TRY(findList(p, name));
  if (!l) return problem(404, "Mailing list " + name + " not found");
  std::vector<std::string> acknowledged, failed, undetectable, dns;
  const auto& current = values(*l, "member");
  const auto requested = names(body);
  for (const auto& n : requested) {
    auto entry = FX_TRY(findListMember(p, n));
    if (!entry) {
      undetectable.push_back(n);
      continue;
    }
    bool isMember = std::any_of(current.begin(), current.end(),
                                [&](const std::string& dn) { return sameDn(dn, entry->dn); });
    // True when the list already is as wanted: adding a member compares true with false, deleting
    // a non-member false with true. The other two cases go on to be changed.
    if (isMember != (action == "del")) {
      failed.push_back(n + (isMember ? " (already a member)" : " (not a member)"));
      continue;
    }
    auto member = std::find_if(current.begin(), current.end(),
                               [&](const std::string& dn) { return sameDn(dn, entry->dn); });
    // A delete names the DN as the list spells it, which may differ from the entry's own spelling.
    // The iterator is valid for del, since non-members were sorted out above.
    dns.push_back(action == "del" ? *member : entry->dn);
    acknowledged.push_back(n);
  }
  if (!dns.empty()) {
    std::vector<AttributeChange> c{
        {action == "add" ? AttributeChange::Add : AttributeChange::Delete, "member", dns},
        {AttributeChange::Replace, "whenChanged", {directoryTimeNow()}}};
    FX_TRY(done(directory->modify(l->dn, c)));
  }
  using ferroxctl::join;
  json trail = {{"acknowledged", join(acknowledged, ",")},
                {"parameter_list", join(requested, ",")}};
  if (!failed.empty()) trail["failed"] = join(failed, ",");
  if (!undetectable.empty()) trail["undetectable"] = join(undetectable, ",");
  return answer(202, {{"audit_trail", trail}});
}

Reply IamService::Impl::readUser(const Places& p, const std::string& name) {
  auto u = FX_TRY(findAccount(p, name));
  if (!u) return problem(404, "User " + name + " not found");
  return answer(200, userJson(*u));
}

Reply IamService::Impl::grantService(const Places& p, const std::string& name,
                                     const std::string& service) {
  auto u = FX_TRY(findAccount(p, name));
  if (!u) return problem(404, "User " + name + " not found");
  auto states = services(*u);
  // For a service the account lacks, operator[] gives an empty state, which counts as not enabled.
  // One already enabled is answered without a write, so repeating the call changes nothing.
  if (states[service] == "ENABLED") return answer(200, userJson(*u));
  std::vector<AttributeChange> c = serviceChanges(*u, service, "ENABLED");
  // Only an account without an address gets the defaults: its cn at kel.example as primary
  // address, visible in address lists, quota 5GB. One that has an address keeps its address, quota
  // and visibility.
  if (service == "Mailbox" && !has(*u, "mail")) {
    std::string mail = first(*u, "cn") + "@kel.example";
    c.push_back({AttributeChange::Replace, "mail", {mail}});
    c.push_back({AttributeChange::Replace, "proxyAddresses", {"SMTP:" + mail}});
    c.push_back({AttributeChange::Replace, "msExchHideFromAddressLists", {"FALSE"}});
    // Used below without a check, because "5GB" is a row of kQuotas.
    auto quota = quotaChanges(*u, "5GB");
    c.insert(c.end(), quota->begin(), quota->end());
  }
  c.push_back({AttributeChange::Replace, "whenChanged", {directoryTimeNow()}});
  FX_TRY(done(directory->modify(u->dn, c)));
  return answer(200, userJson(FX_TRY(reread(u->dn))));
}

// Adds a further account for an existing one. givenName, sn and gidNumber come from the owner,
// with the username in place of a missing sn; uidNumber follows the largest found below the suffix
// and is at least 30000.
Reply IamService::Impl::createPersona(const Places& p, const std::string& person,
                                      const json& body) {
  if (!body.is_object()) return problem(400, "the body must be a new persona");
  auto owner = FX_TRY(findAccount(p, person));
  if (!owner) return problem(404, "Person " + person + " not found");
  std::string username = text(body, "username").value_or("");
  if (username.empty()) return problem(400, "a persona needs a username");
  if (FX_TRY(findAccount(p, username))) return problem(409, "User " + username + " already exists");
  auto all = FX_TRY(directory->search(p.suffix, "(objectClass=user)"));
  std::map<std::string, std::vector<std::string>> attrs = {
      {"objectClass", {"top", "person", "organizationalPerson", "user"}},
      {"cn", {username}},
      {"name", {username}},
      {"sn", {has(*owner, "sn") ? first(*owner, "sn") : username}},
      {"uidNumber", {nextNumber(all, "uidNumber", 30000)}},
      {"whenCreated", {directoryTimeNow()}},
      {"whenChanged", {directoryTimeNow()}}};
  if (has(*owner, "givenName")) attrs["givenName"] = {first(*owner, "givenName")};
  if (has(*owner, "gidNumber")) attrs["gidNumber"] = {first(*owner, "gidNumber")};
  if (auto memo = text(body, "memo"); memo && !memo->empty()) attrs["description"] = {*memo};
  std::string dn = cnName(username) + "," + p.people;
  FX_TRY(done(addEntry(dn, attrs)));
  auto created = FX_TRY(reread(dn));
  // The initial password is the persona's LDAP password: it lives in the
  // account directory, as the provisioning service's LDAP passwords do; the
  // mailbox password is set later. Stored hashed by slapd, never as sent.
  if (auto pw = text(body, "init_passwd"); pw && !pw->empty()) {
    // A connection of its own, because it logs in as accountsAdminDn where connect() uses
    // adAdminDn. It closes at the end of this block.
    auto accounts = DirectoryAdmin::open(instance.uri, instance.caFile, instance.accountsAdminDn,
                                         instance.adminPassword);
    if (!accounts) return problem(500, "directory: " + accounts.error().message);
    FX_TRY(done(setAccountDirectoryPassword(**accounts, instance, username, created, *pw)));
  }
  return answer(200, userJson(created));
}

Reply IamService::Impl::deletePersona(const Places& p, const std::string& name) {
  auto u = FX_TRY(findAccount(p, name));
  if (!u) return problem(404, "User " + name + " not found");
  // u is a copy of the entry, so its DN and cn can still be used below once the entry is gone.
  FX_TRY(done(directory->remove(u->dn)));
  // As the directory keeps its references whole, the account leaves every group.
  auto groups = FX_TRY(
      directory->search(p.suffix, "(&(objectClass=group)(member=" + filterValue(u->dn) + "))"));
  for (const auto& g : groups)
    FX_TRY(done(directory->modify(g.dn, {{AttributeChange::Delete, "member", {u->dn}}})));
  return answer(200, {{"username", first(*u, "cn")}});
}

// Declares the account u and its Mailbox state state_u in the function that uses it, which returns
// 404 for an unknown account and 409 for a disabled service. state_u is empty when there is
// neither a Mailbox value nor a mail address: reading and modifying then answer 404, creating goes
// on.
#define FX_MAILBOX(p, name, u)                                \
  auto u = FX_TRY(findAccount(p, name));                      \
  if (!u) return problem(404, "User " + name + " not found"); \
  std::string state_##u = services(*u)["Mailbox"];            \
  if (state_##u == "DISABLED") return problem(409, kDisabled);

Reply IamService::Impl::readMailbox(const Places& p, const std::string& name) {
  FX_MAILBOX(p, name, u);
  if (state_u.empty()) return problem(404, "Service 'Mailbox' not found for user " + name);
  return answer(200, mailboxJson(*u));
}

Reply IamService::Impl::createMailbox(const Places& p, const std::string& name, const json& body) {
  if (!body.is_object()) return problem(400, "the body must be a mailbox");
  FX_MAILBOX(p, name, u);
  // An enabled service without an address can still be filled in here; only both together count as
  // an existing mailbox.
  if (state_u == "ENABLED" && has(*u, "mail"))
    return problem(409, "Service 'Mailbox' already exists for user " + name);
  std::string mail = text(body, "mail").value_or("");
  if (mail.empty()) return problem(400, "a mailbox needs a mail address");
  auto quota = quotaChanges(*u, text(body, "quota").value_or("5GB"));
  // The fallback "5GB" is in the table, so a failure means the client did send a quota, and the
  // message can dereference it.
  if (!quota) return problem(400, "quota " + *text(body, "quota") + " is not offered");
  std::vector<AttributeChange> c = serviceChanges(*u, "Mailbox", "ENABLED");
  c.push_back({AttributeChange::Replace, "mail", {mail}});
  c.push_back({AttributeChange::Replace, "proxyAddresses", {"SMTP:" + mail}});
  // Unlike in modifyMailbox(), a field not sent counts as empty, so an older display name or
  // description on the account is removed.
  setOrClear(*u, c, "displayName", text(body, "displayName").value_or(""));
  setOrClear(*u, c, "description", text(body, "description").value_or(""));
  std::string hidden = ferroxctl::lowerAscii(text(body, "isHidden").value_or("false"));
  if (hidden != "true" && hidden != "false") return problem(400, "isHidden must be True or False");
  c.push_back({AttributeChange::Replace,
               "msExchHideFromAddressLists",
               {hidden == "true" ? "TRUE" : "FALSE"}});
  for (auto& q : *quota) c.push_back(std::move(q));
  c.push_back({AttributeChange::Replace, "whenChanged", {directoryTimeNow()}});
  FX_TRY(done(directory->modify(u->dn, c)));
  return answer(200, mailboxJson(FX_TRY(reread(u->dn))));
}

Reply IamService::Impl::modifyMailbox(const Places& p, const std::string& name, const json& body) {
  if (!body.is_object()) return problem(400, "the body must be a mailbox update");
  FX_MAILBOX(p, name, u);
  if (state_u.empty()) return problem(404, "Service 'Mailbox' not found for user " + name);
  // Only keys that were sent add a change. They are gathered before anything is written, so a
  // refused quota or isHidden further down discards the earlier ones too.
  std::vector<AttributeChange> c;
  if (auto mail = text(body, "mail"); mail && !mail->empty() && *mail != first(*u, "mail")) {
    // The new address becomes the primary one; the others stay as further addresses.
    std::vector<std::string> addresses{"SMTP:" + *mail};
    // Rebuilds the list around the new primary address. From {"SMTP:old", "smtp:b", "x500:z"} and
    // the new address b comes {"SMTP:b", "smtp:old", "x500:z"}: the old primary is demoted, b is
    // not repeated, and other address types pass unchanged.
    for (const auto& a : values(*u, "proxyAddresses")) {
      std::string bare = a.substr(a.find(':') + 1);
      if (!sameText(a.substr(0, 5), "smtp:")) {
        addresses.push_back(a);
      } else if (!sameText(bare, *mail)) {
        addresses.push_back("smtp:" + bare);
      }
    }
    c.push_back({AttributeChange::Replace, "mail", {*mail}});
    c.push_back({AttributeChange::Replace, "proxyAddresses", addresses});
  }
  if (auto v = text(body, "displayName")) setOrClear(*u, c, "displayName", *v);
  if (auto v = text(body, "description")) setOrClear(*u, c, "description", *v);
  if (auto v = text(body, "quota")) {
    auto quota = quotaChanges(*u, *v);
    if (!quota) return problem(400, "quota " + *v + " is not offered");
    for (auto& q : *quota) c.push_back(std::move(q));
  }
  if (auto v = text(body, "isHidden")) {
    std::string hidden = ferroxctl::lowerAscii(*v);
    if (hidden != "true" && hidden != "false")
      return problem(400, "isHidden must be True or False");
    c.push_back({AttributeChange::Replace,
                 "msExchHideFromAddressLists",
                 {hidden == "true" ? "TRUE" : "FALSE"}});
  }
  // An update that names no known key writes nothing, so whenChanged moves only together with
  // another attribute.
  if (!c.empty()) {
    c.push_back({AttributeChange::Replace, "whenChanged", {directoryTimeNow()}});
    FX_TRY(done(directory->modify(u->dn, c)));
  }
  return answer(200, mailboxJson(FX_TRY(reread(u->dn))));
}

#undef FX_MAILBOX
#undef FX_TRY

// Lets a client steer the service over HTTP: read or clear the counts, set a script for an
// operation, clear the scripts. mu is held throughout, so nothing in here may call script() or
// calls(), which lock it again.
void IamService::Impl::control(const httplib::Request& req, httplib::Response& res,
                               const std::vector<std::string>& s) {
  auto reply = [&](const Reply& r) {
    res.status = r.status, res.set_content(r.body, r.contentType);
  };
  std::lock_guard lock(mu);
  if (s == std::vector<std::string>{"calls"} && req.method == "GET")
    return reply(answer(200, calls));
  if (s == std::vector<std::string>{"calls"} && req.method == "DELETE") {
    calls.clear();
    return reply(answer(200, json::object()));
  }
  if (s == std::vector<std::string>{"scripts"} && req.method == "DELETE") {
    scripts.clear();
    return reply(answer(200, json::object()));
  }
  if (s.size() == 2 && s[0] == "scripts" && req.method == "PUT") {
    json b = json::parse(req.body, nullptr, false);
    if (!b.is_object()) return reply(problem(400, "a script is a JSON object"));
    Script sc;
    // Without a status serve() runs the real operation and applies just the delay; body and
    // contentType then go unused.
    if (b.contains("status")) sc.status = b.value("status", 500);
    sc.body = b.value("body", "");
    sc.contentType = b.value("contentType", "text/plain");
    sc.delay = std::chrono::milliseconds(b.value("delayMs", 0));
    sc.trickleBody = b.value("trickle", false);
    sc.times = b.value("times", 0);
    scripts[s[1]] = sc;
    return reply(answer(200, json::object()));
  }
  reply(problem(404, "not found"));
}

void IamService::Impl::serve(const httplib::Request& req, httplib::Response& res) {
  auto send = [&](const Reply& r) {
    res.status = r.status;
    res.set_content(r.body, r.contentType);
  };
  // Comes before anything else, so a refused request is counted as "unauthorized" but not logged,
  // and the control paths need the credentials too.
  if (req.get_header_value("Authorization") != authorization) {
    res.set_header("WWW-Authenticate", "Basic realm=\"iam-ws-legacy\"");
    send(problem(401, "Unauthorized: wrong or missing credentials"));
    std::lock_guard lock(mu);
    ++calls["unauthorized"];
    return;
  }
  // The local variable hides the member function, hence this->. Control requests end here, neither
  // logged nor counted.
  if (auto control = segmentsOf(req.target, "/_sandbox/")) return this->control(req, res, *control);
  auto segments = segmentsOf(req.target, kBase);
  if (!segments) return send(problem(404, "not found"));
  Call call = classify(req.method, *segments, !req.body.empty());
  if (call.operation.empty())
    return send(problem(call.refusal, call.refusal == 405 ? "method not allowed" : "not found"));
  // Logged before hook, script and operation, so dropped and scripted calls show in requests() as
  // well.
  requests->record({call.operation, req.method, req.path, json::parse(req.body, nullptr, false)});
  RequestHook hook;
  {
    std::lock_guard lock(mu);
    // Copied so that the hook runs without mu and may itself call calls() or script() without a
    // deadlock.
    hook = requestHook;
  }
  // A dropped call ends before the count, the script and the directory: it is missing from calls()
  // and uses up none of a script's times.
  if (hook && hook(call.operation)) return send(problem(503, "dropped by the test"));
  std::optional<Script> script;
  {
    std::lock_guard lock(mu);
    ++calls[call.operation];
    if (auto it = scripts.find(call.operation); it != scripts.end()) {
      // Copied before the entry may be erased. With times 2 the first call leaves 1, the second
      // reaches 0 and removes the script; with times 0 it stays until cleared or replaced.
      script = it->second;
      if (it->second.times > 0 && --it->second.times == 0) scripts.erase(it);
    }
  }
  delay.apply();
  Reply reply;
  // A scripted status takes the operation's place, so the directory is not touched.
  if (script && script->status)
    reply = {*script->status, script->body, script->contentType};
  else
    reply = dispatch(call, req.body);
  // A real operation has already run by now. The delay holds back only the answer, so a client
  // that gives up waiting may still have changed the directory.
  if (!script || script->delay.count() == 0) return send(reply);
  if (!script->trickleBody) {
    std::this_thread::sleep_for(script->delay);
    return send(reply);
  }
  // A slow answer that keeps moving: the body in ten pieces spread over the delay.
  res.status = reply.status;
  auto pause = script->delay / 10;
  // The provider runs after serve() has returned, so it owns a copy of the body. A delay of 1 s
  // and a body of 100 bytes give 10 bytes after each pause of 100 ms.
  res.set_chunked_content_provider(
      reply.contentType, [body = reply.body, pause](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(pause);
        // At least one byte, as a body shorter than ten would otherwise give empty pieces and
        // never reach its end.
        size_t piece = std::max<size_t>(1, body.size() / 10);
        return sink.write(body.data() + offset, std::min(piece, body.size() - offset));
      });
}

std::vector<LoggedRequest> IamService::requests() const { return impl_->requests->entries(); }

IamService::IamService() : IamService(Options{}) {}

IamService::IamService(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  // Made once per object, so the credentials stay the same over a stop() and a new start().
  password_ = randomToken(24);
  impl_->authorization = "Basic " + ferroxctl::base64Encode(username_ + ":" + password_);
}

IamService::~IamService() { stop(); }

ferroxctl::Result<nlohmann::json> IamService::start(const SandboxContext& ctx) {
  auto& d = *impl_;
  d.ctx = ctx;
  // Only the path is fixed here. connect() reads the file for each request, so the directory need
  // not be running yet.
  std::string instance = d.options.directoryInstance.empty() ? ctx.stateDir + "/ldap/instance.json"
                                                             : d.options.directoryInstance;
  d.instanceFile = instance;
  if (d.options.writeStateFiles)
    d.requests = std::make_unique<RequestLog>(requestLogFile(ctx.stateDir, "iam"));
  d.server = newHttpsServer(ctx.serverCertFile, ctx.serverKeyFile);
  if (!d.server->is_valid()) return ferroxctl::fail("iam: cannot load {}", ctx.serverCertFile);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->serve(req, res);
  };
  // One handler takes all paths, as classify() does the routing and tells 404 from 405. No
  // operation uses PATCH; it is registered so that it gets the same checks and answers.
  d.server->Get(".*", handler);
  d.server->Post(".*", handler);
  d.server->Put(".*", handler);
  d.server->Delete(".*", handler);
  d.server->Patch(".*", handler);
  d.port = d.server->bind_to_any_port("127.0.0.1");
  if (d.port <= 0) return ferroxctl::fail("iam: cannot listen on 127.0.0.1");
  d.thread = serveInBackground(*d.server);
  if (d.options.writeStateFiles) {
    std::string dir = ctx.stateDir + "/iam";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Written for seededIamAccount(), which reads it from the same state directory; mode 0600
    // limits the password to the file's owner. If writing fails the server is already running, and
    // stop() or the destructor ends it.
    json account = {{"username", username_}, {"password", password_}};
    if (auto w =
            ferroxctl::writeFileAtomically(dir + "/account.json", account.dump(2) + "\n", 0600);
        !w)
      return std::unexpected(w.error());
  }
  return json{{"iamOrigin", origin()}};
}

CallDelay& IamService::callDelay() { return impl_->delay; }

void IamService::stop() {
  // Makes a second stop(), or one without a start(), do nothing. Below, the thread is joined
  // before the server is destroyed, because its accept loop runs on that object.
  if (!impl_ || !impl_->server) return;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
}

std::string IamService::origin() const {
  // The port is 0 until start() has bound one.
  return "https://127.0.0.1:" + std::to_string(impl_->port);
}

void IamService::setRequestHook(RequestHook hook) {
  std::lock_guard lock(impl_->mu);
  impl_->requestHook = std::move(hook);
}

// Replaces an earlier script for the operation, its remaining times included. A call that has
// already looked up its script keeps its own copy.
void IamService::script(const std::string& operation, Script s) {
  std::lock_guard lock(impl_->mu);
  impl_->scripts[operation] = std::move(s);
}

void IamService::clearScripts() {
  std::lock_guard lock(impl_->mu);
  impl_->scripts.clear();
}

// Returns a copy made under the lock. Requests for unknown paths or methods are not in it.
std::map<std::string, int> IamService::calls() const {
  std::lock_guard lock(impl_->mu);
  return impl_->calls;
}

void IamService::resetCalls() {
  std::lock_guard lock(impl_->mu);
  impl_->calls.clear();
}

ferroxctl::Result<IamAccount> seededIamAccount(const std::string& stateDir) {
  auto text = ferroxctl::readFile(stateDir + "/iam/account.json");
  if (!text) return std::unexpected(text.error());
  json doc = json::parse(*text, nullptr, false);
  // is_object() goes first, since operator[] with a key throws on other types such as an array.
  // For a missing key it inserts null into this local document, which is_string() then refuses.
  if (!doc.is_object() || !doc["username"].is_string() || !doc["password"].is_string())
    return ferroxctl::fail("{}/iam/account.json is not an IAM account", stateDir);
  return IamAccount{doc["username"].get<std::string>(), doc["password"].get<std::string>()};
}

}  // namespace ferroxsandbox
