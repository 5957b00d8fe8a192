/*
 * Runs blocking LDAP requests over one shared connection. Search, add, modify and remove each take
 * the mutex and hand their request to withRetry, which opens the connection when there is none
 * and, if the server has gone, once more. Writes first build an LDAPMod list that has to outlive
 * both attempts; search copies the answer into plain strings before freeing it. In what search
 * returns, attribute names are lowered and the CN and OU of entry DNs raised, so callers see one
 * spelling.
 */
#include "fake/sandbox_directory.hpp"

#include <ldap.h>

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "manager/directory.hpp"
#include "support/files.hpp"

namespace ferroxsandbox {
namespace {

using ferroxctl::fail;
using ferroxctl::Result;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// NULL-terminated arrays of berval pointers for one attribute's values.
struct Values {
  // Nothing is copied: the bervals point into the caller's strings, and pointers points into
  // bervals, so the strings must outlive this object.
  std::vector<berval> bervals;
  std::vector<berval*> pointers;
  explicit Values(const std::vector<std::string>& values) {
    bervals.reserve(values.size());
    for (const auto& v : values)
      bervals.push_back({static_cast<ber_len_t>(v.size()), const_cast<char*>(v.data())});
    for (auto& b : bervals) pointers.push_back(&b);
    pointers.push_back(nullptr);
  }
};

// LDAPMod arrays that own what they point at.
struct Mods {
  std::vector<std::string> names;
  // The value bytes remain the caller's and must last until the request is done; the attribute
  // names are copied.
  std::vector<std::unique_ptr<Values>> values;
  std::vector<LDAPMod> mods;
  std::vector<LDAPMod*> pointers;

  void push(const std::string& name, const std::vector<std::string>& vals) {
    names.push_back(name);
    values.push_back(std::make_unique<Values>(vals));
    mods.push_back({});
  }
  // Call once, after the last push: the entries point into names and mods, which a later push
  // could move, and a second call would append after the null. ops must have one entry per push,
  // in the same order.
  LDAPMod** finish(const std::vector<int>& ops) {
    for (size_t i = 0; i < mods.size(); ++i) {
      mods[i].mod_op = ops[i] | LDAP_MOD_BVALUES;
      mods[i].mod_type = names[i].data();
      // With no values the pointer is null, which makes a delete or a replace drop the whole
      // attribute.
      mods[i].mod_bvalues = values[i]->bervals.empty() ? nullptr : values[i]->pointers.data();
    }
    for (auto& m : mods) pointers.push_back(&m);
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// slapd hands out DNs with the attribute types as its schema spells them
// ("cn=x,ou=People"); AD, and the seed, write "CN=" and "OU=".
std::string adStyleDn(std::string dn) {
  // True while the scan stands before an attribute type. "cn=x,ou=People,dc=ad" becomes
  // "CN=x,OU=People,dc=ad": values and other types keep their case.
  bool atType = true;
  for (size_t i = 0; i < dn.size(); ++i) {
    if (dn[i] == '\\') {
      // Steps over the escaped character, so that "\," does not start a new type.
      ++i;
    } else if (dn[i] == ',' || dn[i] == '+') {
      atType = true;
    } else if (atType) {
      auto eq = dn.find('=', i);
      if (eq == std::string::npos) break;
      std::string type = lower(dn.substr(i, eq - i));
      if (type == "cn" || type == "ou")
        for (size_t k = i; k < eq; ++k) dn[k] = static_cast<char>(std::toupper(dn[k]));
      i = eq;
      atType = false;
    }
  }
  return dn;
}

}  // namespace

std::string DirEntry::first(const std::string& name) const {
  const auto& v = values(name);
  return v.empty() ? "" : v.front();
}

const std::vector<std::string>& DirEntry::values(const std::string& name) const {
  static const std::vector<std::string> none;
  auto it = attributes.find(lower(name));
  return it == attributes.end() ? none : it->second;
}

SandboxDirectory::SandboxDirectory(std::string instanceFile, std::string caFile)
    : instanceFile_(std::move(instanceFile)), caFile_(std::move(caFile)) {}

SandboxDirectory::~SandboxDirectory() { disconnect(); }

void SandboxDirectory::disconnect() {
  if (ld_) ldap_unbind_ext_s(ld_, nullptr, nullptr);
  ld_ = nullptr;
}

// Needs mu_ held. The instance file is read again for each new connection, so a directory
// restarted at another address is found.
Result<LDAP*> SandboxDirectory::connection() {
  if (ld_) return ld_;
  auto text = ferroxctl::readFile(instanceFile_);
  if (!text) return fail("directory not running: {}", text.error().message);
  // Parsing without exceptions gives a discarded value on bad JSON, which is not an object and so
  // fails the next check.
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return fail("directory not running: {} is unreadable", instanceFile_);
  std::string uri = doc.value("uri", ""), dn = doc.value("adAdminDn", ""),
              password = doc.value("adminPassword", "");
  suffix_ = doc.value("adSuffix", "");
  LDAP* ld = nullptr;
  // This only sets up the handle; the server is first contacted by the bind, so the options set in
  // between apply to it.
  if (int rc = ldap_initialize(&ld, uri.c_str()); rc != LDAP_SUCCESS)
    return fail("{}: {}", uri, ferroxctl::ldapError(nullptr, rc));
  int version = LDAP_VERSION3, demand = LDAP_OPT_X_TLS_HARD, client = 0;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, caFile_.c_str());
  ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
  // Has to follow the other TLS options, as the new context is built from them.
  ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &client);
  berval cred{static_cast<ber_len_t>(password.size()), password.data()};
  int rc = ldap_sasl_bind_s(ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) {
    // The text is taken before the unbind, which frees the handle.
    std::string why = ferroxctl::ldapError(ld, rc);
    ldap_unbind_ext_s(ld, nullptr, nullptr);
    return fail("{}: bind as {}: {}", uri, dn, why);
  }
  // Stored only after a successful bind, so a failed attempt leaves no handle behind and the next
  // call tries again.
  ld_ = ld;
  return ld_;
}

// Runs `call(ld)` and, when the connection turns out broken, once more on a
// new one.
template <class F>
Result<int> SandboxDirectory::withRetry(F&& call) {
  // A failure to connect returns at once; only a request that loses its connection is repeated,
  // and a second loss is returned as its result code. The call may run twice, so it must clear
  // what its first run left.
  for (int attempt = 0;; ++attempt) {
    auto ld = connection();
    if (!ld) return std::unexpected(ld.error());
    int rc = call(*ld);
    if ((rc == LDAP_SERVER_DOWN || rc == LDAP_CONNECT_ERROR) && attempt == 0) {
      disconnect();
      continue;
    }
    return rc;
  }
}

Result<std::string> SandboxDirectory::adSuffix() {
  std::lock_guard lock(mu_);
  if (auto ld = connection(); !ld) return std::unexpected(ld.error());
  return suffix_;
}

Result<std::vector<DirEntry>> SandboxDirectory::search(const std::string& base, Scope scope,
                                                       const std::string& filter) {
  std::lock_guard lock(mu_);
  LDAPMessage* answer = nullptr;
  int ldapScope = scope == Scope::Base       ? LDAP_SCOPE_BASE
                  : scope == Scope::OneLevel ? LDAP_SCOPE_ONELEVEL
                                             : LDAP_SCOPE_SUBTREE;
  auto rc = withRetry([&](LDAP* ld) {
    if (answer) ldap_msgfree(answer);
    answer = nullptr;
    return ldap_search_ext_s(ld, base.c_str(), ldapScope, filter.c_str(), nullptr, 0, nullptr,
                             nullptr, nullptr, LDAP_NO_LIMIT, &answer);
  });
  // Takes over before the checks so that each return below frees the answer, which can exist even
  // when the result code is an error.
  std::unique_ptr<LDAPMessage, decltype(&ldap_msgfree)> owned(answer, ldap_msgfree);
  if (!rc) return std::unexpected(rc.error());
  if (*rc == LDAP_NO_SUCH_OBJECT) return std::vector<DirEntry>{};
  if (*rc != LDAP_SUCCESS)
    return fail("search {} {}: {}", base, filter, ferroxctl::ldapError(ld_, *rc));
  std::vector<DirEntry> entries;
  for (LDAPMessage* e = ldap_first_entry(ld_, answer); e; e = ldap_next_entry(ld_, e)) {
    DirEntry entry;
    char* dn = ldap_get_dn(ld_, e);
    entry.dn = adStyleDn(dn ? dn : "");
    ldap_memfree(dn);
    BerElement* ber = nullptr;
    for (char* a = ldap_first_attribute(ld_, e, &ber); a; a = ldap_next_attribute(ld_, e, ber)) {
      auto& out = entry.attributes[lower(a)];
      if (berval** vals = ldap_get_values_len(ld_, e, a)) {
        for (berval** v = vals; *v; ++v) out.emplace_back((*v)->bv_val, (*v)->bv_len);
        ldap_value_free_len(vals);
      }
      ldap_memfree(a);
    }
    // The 0 leaves the buffer alone, as it belongs to the message.
    if (ber) ber_free(ber, 0);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<void> SandboxDirectory::add(
    const std::string& dn, const std::map<std::string, std::vector<std::string>>& attributes) {
  std::lock_guard lock(mu_);
  Mods mods;
  std::vector<int> ops;
  for (const auto& [name, values] : attributes) {
    // LDAP accepts no attribute without values in an add. Skipping both pushes keeps ops in step
    // with mods.
    if (values.empty()) continue;
    mods.push(name, values);
    ops.push_back(LDAP_MOD_ADD);
  }
  LDAPMod** list = mods.finish(ops);
  auto rc =
      withRetry([&](LDAP* ld) { return ldap_add_ext_s(ld, dn.c_str(), list, nullptr, nullptr); });
  if (!rc) return std::unexpected(rc.error());
  if (*rc != LDAP_SUCCESS) return fail("add {}: {}", dn, ferroxctl::ldapError(ld_, *rc));
  return {};
}

Result<void> SandboxDirectory::modify(const std::string& dn,
                                      const std::vector<DirChange>& changes) {
  if (changes.empty()) return {};
  std::lock_guard lock(mu_);
  Mods mods;
  std::vector<int> ops;
  // The server applies the changes in this order, and either all or none of them.
  for (const auto& c : changes) {
    mods.push(c.attribute, c.values);
    ops.push_back(c.op == DirChange::Add       ? LDAP_MOD_ADD
                  : c.op == DirChange::Replace ? LDAP_MOD_REPLACE
                                               : LDAP_MOD_DELETE);
  }
  LDAPMod** list = mods.finish(ops);
  auto rc = withRetry(
      [&](LDAP* ld) { return ldap_modify_ext_s(ld, dn.c_str(), list, nullptr, nullptr); });
  if (!rc) return std::unexpected(rc.error());
  if (*rc != LDAP_SUCCESS) return fail("modify {}: {}", dn, ferroxctl::ldapError(ld_, *rc));
  return {};
}

Result<void> SandboxDirectory::remove(const std::string& dn) {
  std::lock_guard lock(mu_);
  auto rc =
      withRetry([&](LDAP* ld) { return ldap_delete_ext_s(ld, dn.c_str(), nullptr, nullptr); });
  if (!rc) return std::unexpected(rc.error());
  // A missing entry is an error here, unlike in search.
  if (*rc != LDAP_SUCCESS) return fail("delete {}: {}", dn, ferroxctl::ldapError(ld_, *rc));
  return {};
}

std::string firstRdnValue(const std::string& dn) {
  auto eq = dn.find('=');
  if (eq == std::string::npos) return "";
  std::string out;
  for (size_t i = eq + 1; i < dn.size(); ++i) {
    char c = dn[i];
    if (c == ',' || c == '+') break;
    if (c == '\\' && i + 1 < dn.size()) {
      // Two hex digits stand for one byte: in "CN=a\2Cb,OU=x" the "\2C" becomes a comma inside the
      // value, giving "a,b", and the scan moves on to "b". Another escaped character stands for
      // itself; a lone backslash at the very end is kept.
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

std::string directoryTimeNow() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  // gmtime_r gave UTC to match the Z; the ".0" is fixed text, as fractions of a second are
  // dropped.
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S.0Z", &tm);
  return buf;
}

}  // namespace ferroxsandbox
