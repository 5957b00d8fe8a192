/*
 * Wraps the C LDAP client for administering the sandbox directory: it opens a verified TLS
 * connection, binds, and turns result codes into error values. A description loaded from JSON
 * supplies the address and names; an opened DirectoryAdmin then owns one bound handle until its
 * destructor, and its searches and writes run on that handle. Modify and add requests pass through
 * a helper that lays C++ strings out as the null-terminated arrays the library expects. Setting an
 * account password combines these steps: search, add if absent, then set the password.
 */
#include "fake/directory_admin.hpp"

#include <fmt/format.h>
#include <ldap.h>

#include <nlohmann/json.hpp>

#include "fake/ldap_text.hpp"
#include "support/files.hpp"

namespace ferroxsandbox {

using ferroxctl::fail;
using ferroxctl::Result;

namespace {

// The header keeps the handle as void*, so its users need not include ldap.h.
LDAP* handle(void* ld) { return static_cast<LDAP*>(ld); }

// "<what>: LDAP result code <rc>: <text> (<slapd's diagnostic>)".
std::unexpected<ferroxctl::Error> ldapFailure(const std::string& what, LDAP* ld, int rc) {
  std::string text = ldap_err2string(rc);
  char* diagnostic = nullptr;
  // ld is null when no handle could be made; then the text of the code alone is used. The
  // diagnostic string belongs to the caller once returned, hence the ldap_memfree below.
  if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS &&
      diagnostic) {
    if (*diagnostic) text += std::string(" (") + diagnostic + ")";
    ldap_memfree(diagnostic);
  }
  return fail("{}: LDAP result code {}: {}", what, rc, text);
}

// On success the caller owns the handle and must unbind it; on failure nothing is left open.
Result<LDAP*> connect(const std::string& uri, const std::string& caFile, const std::string& dn,
                      const std::string& password) {
  LDAP* ld = nullptr;
  // This only prepares the handle. The network is first used by the bind, so an unreachable server
  // shows up there.
  if (int rc = ldap_initialize(&ld, uri.c_str()); rc != LDAP_SUCCESS)
    return ldapFailure(uri, nullptr, rc);
  // HARD makes a server certificate that does not verify against caFile end the connection.
  int version = LDAP_VERSION3, demand = LDAP_OPT_X_TLS_HARD, client = 0;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, caFile.c_str());
  ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
  // Builds the TLS context from the options set so far, so it has to come after the CA file and
  // the certificate demand.
  ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &client);
  berval cred{static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
  // In LDAP a simple bind with a name but an empty password is an unauthenticated bind, which a
  // server may answer with success. Refusing it here keeps an empty password from counting as a
  // correct one.
  int rc = password.empty() ? LDAP_INAPPROPRIATE_AUTH
                            : ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr,
                                               nullptr, nullptr);
  if (rc != LDAP_SUCCESS) {
    // The message reads the diagnostic from ld, so it is built before the unbind frees the handle.
    auto failure = ldapFailure("bind as " + dn, ld, rc);
    ldap_unbind_ext_s(ld, nullptr, nullptr);
    return failure;
  }
  return ld;
}

// Owns the C arrays a modify or add request is made of.
class Mods {
 public:
  // Stores pointers into name and values without copying the characters, so both must outlive the
  // request.
  void push(int op, const std::string& name, const std::vector<std::string>& values) {
    // When values_ grows, its inner vectors are moved and keep their buffers, so the vals.data()
    // pointers in earlier entries of mods_ remain valid.
    auto& vals = values_.emplace_back();
    for (const auto& v : values) vals.push_back(const_cast<char*>(v.c_str()));
    vals.push_back(nullptr);
    // No values gives a null pointer, not an empty array: with a delete this means the whole
    // attribute.
    mods_.push_back(
        LDAPMod{op, const_cast<char*>(name.c_str()), {values.empty() ? nullptr : vals.data()}});
  }
  // Call after the last push, since a further push can move the elements of mods_. The pointers
  // are rebuilt on each call for that reason.
  LDAPMod** array() {
    pointers_.clear();
    for (auto& m : mods_) pointers_.push_back(&m);
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  std::vector<std::vector<char*>> values_;
  std::vector<LDAPMod> mods_;
  std::vector<LDAPMod*> pointers_;
};

int scopeOf(LdapScope scope) {
  switch (scope) {
    case LdapScope::Base:
      return LDAP_SCOPE_BASE;
    case LdapScope::OneLevel:
      return LDAP_SCOPE_ONELEVEL;
    case LdapScope::Subtree:
      break;
  }
  // Subtree leaves the switch and ends here, which also gives the function a result after the
  // switch.
  return LDAP_SCOPE_SUBTREE;
}

}  // namespace

std::string LdapEntry::GetAttributeValue(std::string_view name) const {
  const auto& values = GetAttributeValues(name);
  return values.empty() ? std::string() : values.front();
}

// Returns a reference into this entry, valid as long as the entry is unchanged. The comparison is
// case-sensitive although LDAP names are not: "mail" does not find "Mail".
const std::vector<std::string>& LdapEntry::GetAttributeValues(std::string_view name) const {
  // Static, so the reference returned for an absent attribute outlives the call.
  static const std::vector<std::string> none;
  for (const auto& a : attributes)
    if (a.name == name) return a.values;
  return none;
}

Result<DirectoryInstance> DirectoryInstance::load(const std::string& instanceJson,
                                                  const std::string& caFile) {
  auto text = ferroxctl::readFile(instanceJson);
  if (!text) return fail("the sandbox directory is not running: {}", text.error().message);
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return fail("{}: not a JSON object", instanceJson);
  DirectoryInstance d;
  d.uri = doc.value("uri", "");
  d.caFile = caFile;
  d.adSuffix = doc.value("adSuffix", "");
  d.adAdminDn = doc.value("adAdminDn", "");
  d.accountsSuffix = doc.value("accountsSuffix", "");
  d.accountsAdminDn = doc.value("accountsAdminDn", "");
  d.adminPassword = doc.value("adminPassword", "");
  // The administrator names and the password are not required here. Without a password, the later
  // bind is refused in connect.
  if (d.uri.empty() || d.adSuffix.empty() || d.accountsSuffix.empty())
    return fail("{}: incomplete directory description", instanceJson);
  return d;
}

Result<std::unique_ptr<DirectoryAdmin>> DirectoryAdmin::open(const std::string& uri,
                                                             const std::string& caFile,
                                                             const std::string& bindDn,
                                                             const std::string& password) {
  auto ld = connect(uri, caFile, bindDn, password);
  if (!ld) return std::unexpected(ld.error());
  // The constructor is private, so make_unique cannot reach it. The new object takes over the
  // handle.
  return std::unique_ptr<DirectoryAdmin>(new DirectoryAdmin(*ld));
}

DirectoryAdmin::~DirectoryAdmin() { ldap_unbind_ext_s(handle(ld_), nullptr, nullptr); }

Result<std::vector<LdapEntry>> DirectoryAdmin::search(const std::string& base,
                                                      const std::string& filter, LdapScope scope) {
  LDAP* ld = handle(ld_);
  LDAPMessage* res = nullptr;
  // A null attribute list asks for all user attributes, and the 0 after it for values as well as
  // names.
  int rc = ldap_search_ext_s(ld, base.c_str(), scopeOf(scope), filter.c_str(), nullptr, 0, nullptr,
                             nullptr, nullptr, LDAP_NO_LIMIT, &res);
  // A base that does not exist counts as an empty result, so callers need not tell it from a base
  // without matches.
  if (rc != LDAP_SUCCESS && rc != LDAP_NO_SUCH_OBJECT) {
    if (res) ldap_msgfree(res);
    return ldapFailure("search " + filter, ld, rc);
  }
  std::vector<LdapEntry> entries;
  // The entries are parts of the chain res, so they are not freed one by one; the ldap_msgfree
  // after the loop releases them together.
  for (LDAPMessage* e = ldap_first_entry(ld, res); e; e = ldap_next_entry(ld, e)) {
    LdapEntry& entry = entries.emplace_back();
    char* dn = ldap_get_dn(ld, e);
    entry.dn = dn ? dn : "";
    ldap_memfree(dn);
    BerElement* ber = nullptr;
    for (char* a = ldap_first_attribute(ld, e, &ber); a; a = ldap_next_attribute(ld, e, ber)) {
      LdapAttribute& attr = entry.attributes.emplace_back();
      attr.name = a;
      if (berval** vals = ldap_get_values_len(ld, e, a)) {
        // Copied by length, so binary values with zero bytes arrive whole.
        for (int i = 0; vals[i]; ++i) attr.values.emplace_back(vals[i]->bv_val, vals[i]->bv_len);
        ldap_value_free_len(vals);
      }
      ldap_memfree(a);
    }
    if (ber) ber_free(ber, 0);
  }
  if (res) ldap_msgfree(res);
  return entries;
}

Result<void> DirectoryAdmin::add(const std::string& dn,
                                 const std::vector<LdapAttribute>& attributes) {
  Mods mods;
  // An attribute in an add request needs at least one value, so those without any are left out.
  for (const auto& a : attributes)
    if (!a.values.empty()) mods.push(LDAP_MOD_ADD, a.name, a.values);
  int rc = ldap_add_ext_s(handle(ld_), dn.c_str(), mods.array(), nullptr, nullptr);
  if (rc != LDAP_SUCCESS) return ldapFailure("add " + dn, handle(ld_), rc);
  return {};
}

Result<void> DirectoryAdmin::modify(const std::string& dn,
                                    const std::vector<AttributeChange>& changes) {
  // Nothing to change is a success without contacting the server.
  if (changes.empty()) return {};
  Mods mods;
  // The changes travel in one request in the given order, and LDAP applies them all or none.
  for (const auto& c : changes) {
    int op = c.op == AttributeChange::Add       ? LDAP_MOD_ADD
             : c.op == AttributeChange::Replace ? LDAP_MOD_REPLACE
                                                : LDAP_MOD_DELETE;
    mods.push(op, c.name, c.values);
  }
  int rc = ldap_modify_ext_s(handle(ld_), dn.c_str(), mods.array(), nullptr, nullptr);
  if (rc != LDAP_SUCCESS) return ldapFailure("modify " + dn, handle(ld_), rc);
  return {};
}

Result<void> DirectoryAdmin::remove(const std::string& dn) {
  int rc = ldap_delete_ext_s(handle(ld_), dn.c_str(), nullptr, nullptr);
  if (rc != LDAP_SUCCESS) return ldapFailure("delete " + dn, handle(ld_), rc);
  return {};
}

Result<void> DirectoryAdmin::rename(const std::string& dn, const std::string& newRdn) {
  // The null parent keeps the entry in its container, and the 1 removes the old name's value from
  // the entry.
  int rc = ldap_rename_s(handle(ld_), dn.c_str(), newRdn.c_str(), nullptr, 1, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) return ldapFailure("rename " + dn, handle(ld_), rc);
  return {};
}

Result<void> DirectoryAdmin::setPassword(const std::string& dn, const std::string& password) {
  berval user{static_cast<ber_len_t>(dn.size()), const_cast<char*>(dn.data())};
  berval pw{static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
  berval generated{0, nullptr};
  // No old password is sent; the operation relies on the rights of the bound administrator. The
  // server would return a password in generated if it had chosen one itself, and that memory is
  // the caller's.
  int rc = ldap_passwd_s(handle(ld_), &user, nullptr, &pw, &generated, nullptr, nullptr);
  if (generated.bv_val) ber_memfree(generated.bv_val);
  // The password itself is never part of the message.
  if (rc != LDAP_SUCCESS) return ldapFailure("set the password of " + dn, handle(ld_), rc);
  return {};
}

// The handle serves just for the bind and is closed at once; an empty password fails without
// reaching the server.
Result<void> tryBind(const std::string& uri, const std::string& caFile, const std::string& dn,
                     const std::string& password) {
  auto ld = connect(uri, caFile, dn, password);
  if (!ld) return std::unexpected(ld.error());
  ldap_unbind_ext_s(*ld, nullptr, nullptr);
  return {};
}

// Can be repeated after a failure: if the add succeeds and the password step fails, the next call
// finds the entry and just sets the password.
Result<void> setAccountDirectoryPassword(DirectoryAdmin& accounts, const DirectoryInstance& dir,
                                         const std::string& kelid, const LdapEntry& adEntry,
                                         const std::string& password) {
  // The kelid is escaped for the filter, so a character such as * is matched literally.
  auto found = accounts.search(dir.accountsPeople(), "(cn=" + filterValue(kelid) + ")");
  if (!found) return std::unexpected(found.error());
  std::string dn = !found->empty() ? found->front().dn : cnName(kelid) + "," + dir.accountsPeople();
  if (found->empty()) {  // every institution account has its entry in the account directory
    // inetOrgPerson requires sn, so an account without one gets its kelid there.
    std::string sn = adEntry.GetAttributeValue("sn");
    std::vector<LdapAttribute> attrs = {{"objectClass", {"inetOrgPerson"}},
                                        {"cn", {kelid}},
                                        {"sn", {sn.empty() ? kelid : sn}},
                                        {"givenName", {adEntry.GetAttributeValue("givenName")}},
                                        {"mail", {adEntry.GetAttributeValue("mail")}}};
    // Each list above holds exactly one value, so front() exists. An account without mail loses
    // that attribute instead of sending an empty string.
    std::erase_if(attrs, [](const auto& a) { return a.values.front().empty(); });
    if (auto r = accounts.add(dn, attrs); !r) return r;
  }
  return accounts.setPassword(dn, password);
}

}  // namespace ferroxsandbox
