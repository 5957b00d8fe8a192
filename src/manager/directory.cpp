#include "manager/directory.hpp"

#include <ldap.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "manager/ldap_escape.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"

namespace ferroxctl {

// Names are compared exactly, letter case included. A missing attribute and one without values
// both give an empty string.
std::string LdapEntry::GetAttributeValue(std::string_view name) const {
  for (const auto& a : attributes)
    if (a.name == name) return a.values.empty() ? std::string() : a.values.front();
  return {};
}

const std::vector<std::string>& LdapEntry::GetAttributeValues(std::string_view name) const {
  // The static empty list gives the returned reference something to point at when nothing matches.
  // Otherwise the reference points into this entry and lives no longer than it.
  static const std::vector<std::string> none;
  for (const auto& a : attributes)
    if (a.name == name) return a.values;
  return none;
}

// Code 49, for example, gives "LDAP result code 49: Invalid credentials", followed by the server's
// own text in parentheses if there is one. With a null ld only the standard text is used.
std::string ldapError(LDAP* ld, int rc) {
  std::string text = ldap_err2string(rc);
  char* diagnostic = nullptr;
  // libldap hands out a copy of the diagnostic, which has to be freed even when it is empty.
  if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS &&
      diagnostic) {
    if (*diagnostic) text += std::string(" (") + diagnostic + ")";
    ldap_memfree(diagnostic);
  }
  return fmt::format("LDAP result code {}: {}", rc, text);
}

// This general form collects the whole answer first, so a failed search never calls each.
// LdapsConnection overrides it and hands entries out as they arrive.
Result<void> DirectoryConnection::SearchEach(const LdapSearchRequest& request,
                                             const std::function<void(LdapEntry&&)>& each) {
  auto entries = Search(request);
  if (!entries) return std::unexpected(entries.error());
  for (auto& e : *entries) each(std::move(e));
  return {};
}

namespace {

// Every certificate of a PEM text, re-encoded; 0 when none can be read.
int appendCertificates(std::string_view pem, std::string& out) {
  BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!in) return 0;
  int count = 0;
  // The loop ends at the first read that fails, whether at the end of the text or at a block that
  // cannot be decoded.
  while (X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) {
    BIO* mem = BIO_new(BIO_s_mem());
    if (mem && PEM_write_bio_X509(mem, cert) == 1) {
      char* data = nullptr;
      // data points into the BIO's own buffer, so the text must be copied before BIO_free.
      long len = BIO_get_mem_data(mem, &data);
      out.append(data, static_cast<size_t>(len));
      ++count;
    }
    BIO_free(mem);
    X509_free(cert);
  }
  BIO_free(in);
  return count;
}

std::string platformTrustStoreFile() {
  // The environment variable OpenSSL looks at wins if it is set and not empty; otherwise its
  // built-in path is used.
  if (const char* env = std::getenv(X509_get_default_cert_file_env()); env && *env) return env;
  return X509_get_default_cert_file();
}

class LdapsConnection final : public DirectoryConnection {
 public:
  LdapsConnection(LDAP* ld, DirectoryLimits limits) : ld_(ld), limits_(limits) {}
  ~LdapsConnection() override { Close(); }

  Result<std::vector<LdapEntry>> Search(const LdapSearchRequest& request) override {
    std::vector<LdapEntry> entries;
    auto r = SearchEach(request, [&](LdapEntry&& e) { entries.push_back(std::move(e)); });
    // If a later page fails, the entries gathered so far are dropped and the caller sees only the
    // error.
    if (!r) return std::unexpected(r.error());
    return entries;
  }
  Result<void> SearchEach(const LdapSearchRequest& request,
                          const std::function<void(LdapEntry&&)>& each) override;

  void Close() override {
    if (ld_) ldap_unbind_ext_s(ld_, nullptr, nullptr);
    // A null handle makes a second Close do nothing and tells SearchEach that the connection is
    // closed.
    ld_ = nullptr;
  }

 private:
  LDAP* ld_;
  DirectoryLimits limits_;
};

int scopeOf(LdapScope scope) {
  switch (scope) {
    case LdapScope::Base:
      return LDAP_SCOPE_BASE;
    case LdapScope::OneLevel:
      return LDAP_SCOPE_ONELEVEL;
    case LdapScope::Subtree:
      // Subtree shares the return below the switch, which also serves a value outside the enum.
      break;
  }
  return LDAP_SCOPE_SUBTREE;
}

// Walks the entry's attributes once, values taken straight from the message
// (ldap_get_values_len would search the entry again for every attribute).
// `entry` is refilled in place: the strings and vectors of the entry before
// keep their storage, so a long answer is read with few allocations.
void readEntry(LDAP* ld, LDAPMessage* msg, LdapEntry& entry) {
  BerElement* ber = nullptr;
  berval dn{0, nullptr};
  std::size_t count = 0;
  if (ldap_get_dn_ber(ld, msg, &ber, &dn) != LDAP_SUCCESS) {
    if (ber) ber_free(ber, 0);
    // Empties the reused buffer, since the data of the entry before would otherwise pass for this
    // one.
    entry.dn.clear();
    entry.attributes.clear();
    return;
  }
  entry.dn.assign(dn.bv_val, dn.bv_len);
  berval attr{0, nullptr};
  berval* values = nullptr;
  while (ldap_get_attribute_ber(ld, msg, ber, &attr, &values) == LDAP_SUCCESS && attr.bv_val) {
    // count is the number of slots filled so far. After an entry with five attributes, one with
    // three overwrites the first three slots, and the resize after the loop drops the other two.
    if (count == entry.attributes.size()) entry.attributes.emplace_back();
    LdapAttribute& a = entry.attributes[count++];
    a.name.assign(attr.bv_val, attr.bv_len);
    std::size_t n = 0;
    if (values) {
      while (values[n].bv_val) ++n;
      // Surplus old values go first, then the remaining strings are overwritten and missing ones
      // appended. With two old and three new values, two are assigned and one is added.
      if (a.values.size() > n) a.values.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        if (i == a.values.size())
          a.values.emplace_back(values[i].bv_val, values[i].bv_len);
        else
          a.values[i].assign(values[i].bv_val, values[i].bv_len);
      }
      // Only the array is freed; the values themselves lie inside the message.
      ber_memfree(values);
      values = nullptr;
    } else {
      // The slot may still hold values of the entry before.
      a.values.clear();
    }
  }
  entry.attributes.resize(count);
  // The 0 leaves the underlying buffer alone, because it belongs to msg.
  ber_free(ber, 0);
}

// One page of a paged search (RFC 2696): the entries go to `each`; `cookie`
// comes back holding the server's cookie for the next page, empty after the
// last one or when the server ignored the control.
// The bytes of the entry's attribute values.
std::size_t valueBytes(const LdapEntry& entry) {
  std::size_t n = 0;
  for (const auto& a : entry.attributes)
    for (const auto& v : a.values) n += v.size();
  return n;
}

timeval timevalOf(std::chrono::milliseconds d) {
  return {static_cast<time_t>(d.count() / 1000), static_cast<suseconds_t>(d.count() % 1000 * 1000)};
}

// What one search has taken so far, against the connection's limits.
struct SearchBudget {
  const DirectoryLimits& limits;
  std::size_t valueBytes = 0;
};

Result<void> searchPage(LDAP* ld, const LdapSearchRequest& request, std::vector<char*>& attrs,
                        std::string& cookie, LdapEntry& entry, SearchBudget& budget,
                        const std::function<void(LdapEntry&&)>& each) {
  berval in{static_cast<ber_len_t>(cookie.size()), cookie.data()};
  LDAPControl* page = nullptr;
  // Not critical: a directory without paging answers the search as it is.
  int rc =
      ldap_create_page_control(ld, kDirectoryPageSize, cookie.empty() ? nullptr : &in, 0, &page);
  if (rc != LDAP_SUCCESS) return std::unexpected(Error(ldapError(ld, rc)));
  LDAPControl* controls[] = {page, nullptr};
  int msgid = 0;
  rc = ldap_search_ext(ld, request.base.c_str(), scopeOf(request.scope), request.filter.c_str(),
                       attrs.data(), 0, controls, nullptr, nullptr, LDAP_NO_LIMIT, &msgid);
  ldap_control_free(page);
  if (rc != LDAP_SUCCESS) return std::unexpected(Error(ldapError(ld, rc)));
  const auto deadline = std::chrono::steady_clock::now() + budget.limits.pageDeadline;
  for (;;) {
    LDAPMessage* res = nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    timeval wait = timevalOf(std::max(left, std::chrono::milliseconds(1)));
    int type = ldap_result(ld, msgid, LDAP_MSG_ONE, &wait, &res);
    if (type == 0) {
      ldap_abandon_ext(ld, msgid, nullptr, nullptr);
      return fail("no whole answer from the directory within its limit of {} ms",
                  budget.limits.pageDeadline.count());
    }
    if (type < 0) {
      if (res) ldap_msgfree(res);
      int err = LDAP_OTHER;
      ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &err);
      // A message beyond the limit is refused by the reader and ends the connection.
      return fail("{} (an answer message may be at most {} bytes)", ldapError(ld, err),
                  budget.limits.maxMessage);
    }
    if (type == LDAP_RES_SEARCH_ENTRY) {
      readEntry(ld, res, entry);
      ldap_msgfree(res);
      budget.valueBytes += valueBytes(entry);
      if (budget.valueBytes > budget.limits.maxValueBytes) {
        ldap_abandon_ext(ld, msgid, nullptr, nullptr);
        return fail("the directory's answer holds more than its limit of {} bytes of values",
                    budget.limits.maxValueBytes);
      }
      each(std::move(entry));
      continue;
    }
    if (type != LDAP_RES_SEARCH_RESULT) {  // references and the like are not followed
      ldap_msgfree(res);
      continue;
    }
    int code = LDAP_OTHER;
    char* diagnostic = nullptr;
    LDAPControl** returned = nullptr;
    int parsed = ldap_parse_result(ld, res, &code, nullptr, &diagnostic, nullptr, &returned, 1);
    std::string text = diagnostic && *diagnostic ? std::string(" (") + diagnostic + ")" : "";
    if (diagnostic) ldap_memfree(diagnostic);
    cookie.clear();
    if (parsed == LDAP_SUCCESS && code == LDAP_SUCCESS && returned) {
      if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
        ber_int_t estimate = 0;
        berval next{0, nullptr};
        parsed = ldap_parse_pageresponse_control(ld, response, &estimate, &next);
        if (next.bv_val) cookie.assign(next.bv_val, next.bv_len);
        ber_memfree(next.bv_val);
      }
    }
    if (returned) ldap_controls_free(returned);
    if (parsed != LDAP_SUCCESS) return std::unexpected(Error(ldapError(ld, parsed)));
    // Any other code, a size or time limit among them, means the answer is
    // not complete: the entries handed out so far are not all there are.
    if (code != LDAP_SUCCESS)
      return fail("LDAP result code {}: {}{}", code, ldap_err2string(code), text);
    return {};
  }
}

Result<void> LdapsConnection::SearchEach(const LdapSearchRequest& request,
                                         const std::function<void(LdapEntry&&)>& each) {
  if (!ld_) return fail("LDAP connection closed");
  std::vector<char*> attrs;
  for (const auto& a : request.attributes) attrs.push_back(const_cast<char*>(a.c_str()));
  attrs.push_back(nullptr);
  std::string cookie;
  LdapEntry entry;  // one buffer for every entry of the answer
  SearchBudget budget{limits_};
  do {
    if (auto r = searchPage(ld_, request, attrs, cookie, entry, budget, each); !r) return r;
  } while (!cookie.empty());
  return {};
}

// libldap reads trust only from files; the combined set goes through an
// anonymous file in memory, named by its descriptor, which is gone once the
// TLS context holds the set: nothing is ever written to disk, so nothing can
// be left there by a run that is killed.
Result<void> installTrust(LDAP* ld, const TrustedCertificates& trusted) {
  int fd = memfd_create("ferroxctl-ca", MFD_CLOEXEC);
  if (fd < 0) return fail("could not hold the trusted certificates: {}", std::strerror(errno));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  size_t done = 0;
  while (done < trusted.pem.size()) {
    ssize_t n = write(fd, trusted.pem.data() + done, trusted.pem.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  int rc = LDAP_OPT_SUCCESS;
  int demand = LDAP_OPT_X_TLS_HARD, tls12 = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2, client = 0;
  if (done == trusted.pem.size()) {
    rc = ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, path.c_str());
    if (rc == LDAP_OPT_SUCCESS) rc = ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTDIR, nullptr);
    if (rc == LDAP_OPT_SUCCESS) rc = ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    if (rc == LDAP_OPT_SUCCESS) rc = ldap_set_option(ld, LDAP_OPT_X_TLS_PROTOCOL_MIN, &tls12);
    if (rc == LDAP_OPT_SUCCESS) rc = ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &client);
  }
  close(fd);
  if (done != trusted.pem.size()) return fail("could not hold the trusted certificates");
  if (rc != LDAP_OPT_SUCCESS) return fail("could not set up TLS: {}", ldapError(ld, rc));
  return {};
}

}  // namespace

namespace {

// The platform's bundle goes in as it is: the TLS library reads it anyway,
// and parsing a hundred and more roots here would only cost time.
TrustedCertificates platformBundle() {
  TrustedCertificates set;
  if (auto platform = readFile(platformTrustStoreFile())) {
    set.pem = std::move(*platform);
    if (!set.pem.empty() && set.pem.back() != '\n') set.pem += '\n';
  }
  return set;
}

}  // namespace

Result<TrustedCertificates> systemRootCAs() {
  TrustedCertificates set = platformBundle();
  if (const std::string& extra = settings().extraRootCAFile; !extra.empty()) {
    auto file = readFile(extra);
    if (!file) return std::unexpected(file.error());
    set.count = appendCertificates(*file, set.pem);
  }
  return set;
}

Result<TrustedCertificates> rootCAsWithKELCert() {
  TrustedCertificates set = platformBundle();
  std::string root = settings().kelRootCertificate;
  if (!settings().kelRootCertificateFile.empty()) {
    auto file = readFile(settings().kelRootCertificateFile);
    root = file ? *file : std::string();
  }
  int added = appendCertificates(root, set.pem);
  if (added == 0) return fail("Failed to add KEL root CA.\n");
  set.count = added;
  return set;
}

// A search answer arrives faster than its entries are converted. With the
// kernel's default buffer the window closes within a page and the server's
// writer then waits to be woken (about 0.2 s against slapd) before every
// further part of the answer; a buffer that holds a whole page (1,000
// entries) lets it write the page at once.
void widenReceiveBuffer(LDAP* ld) {
  int fd = -1;
  if (ldap_get_option(ld, LDAP_OPT_DESC, &fd) != LDAP_OPT_SUCCESS || fd < 0) return;
  int bytes = 4 << 20;  // the kernel caps it at its limit (net.core.rmem_max)
  (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

DirectoryEndpoint adEndpoint() {
  return {settings().adHost, settings().adPort, settings().adServiceAccountContainer};
}

namespace {

// libldap gives the TLS handshake no working deadline of its own (with a
// network timeout it spins on a peer that accepts and stays silent), so a
// watchdog shuts the socket down once the deadline has passed: the blocked
// handshake then ends with an error at once. The socket is known from the
// connect callback, which libldap calls between the TCP connect and TLS.
class HandshakeWatch {
 public:
  explicit HandshakeWatch(std::chrono::milliseconds deadline)
      : deadline_(std::chrono::steady_clock::now() + deadline), thread_([this] { guard(); }) {
    current() = this;
  }
  ~HandshakeWatch() {
    current() = nullptr;
    finish();
    thread_.join();
  }
  HandshakeWatch(const HandshakeWatch&) = delete;
  HandshakeWatch& operator=(const HandshakeWatch&) = delete;

  /// Whether the deadline passed before the connection was made.
  bool expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }
  /// Ends the watch; later connections of the handle are not watched.
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    woken_.notify_all();
  }

  static const ldap_conncb* callbacks() {
    static const ldap_conncb cb{&onConnect, &onClose, nullptr};
    return &cb;
  }

 private:
  // The watch of the connection this thread is making, if any.
  static HandshakeWatch*& current() {
    thread_local HandshakeWatch* watch = nullptr;
    return watch;
  }
  static int onConnect(LDAP*, Sockbuf* sb, LDAPURLDesc*, sockaddr*, ldap_conncb*) {
    int fd = -1;
    if (HandshakeWatch* w = current(); w && ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &fd) == 1)
      w->watch(fd);
    return 0;
  }
  static void onClose(LDAP*, Sockbuf*, ldap_conncb*) {}

  void watch(int fd) {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    fd_ = fd;
    if (expired_) shutdown(fd_, SHUT_RDWR);
  }
  void guard() {
    std::unique_lock lock(mutex_);
    if (woken_.wait_until(lock, deadline_, [this] { return finished_; })) return;
    expired_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  }

  std::chrono::steady_clock::time_point deadline_;
  std::mutex mutex_;
  std::condition_variable woken_;
  int fd_ = -1;
  bool finished_ = false;
  bool expired_ = false;
  std::thread thread_;  // last: it starts once the rest is set
};

Result<std::unique_ptr<DirectoryConnection>> bindNew(const DirectoryEndpoint& endpoint,
                                                     const TrustedCertificates& trusted,
                                                     const std::string& username,
                                                     const std::string& password) {
  std::string uri = fmt::format("ldaps://{}:{}", endpoint.host, endpoint.port);
  LDAP* raw = nullptr;
  int rc = ldap_initialize(&raw, uri.c_str());
  if (rc != LDAP_SUCCESS) return fail("{}: {}", uri, ldapError(nullptr, rc));
  auto conn = std::make_unique<LdapsConnection>(raw, endpoint.limits);
  int version = LDAP_VERSION3, never = LDAP_DEREF_NEVER;
  ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(raw, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(raw, LDAP_OPT_DEREF, &never);
  // The handshake and the bind's answer are held to the deadline as every
  // page of a search is. (No network timeout: with one, libldap spins on a
  // TLS handshake that a silent peer never completes instead of giving up.)
  timeval patience = timevalOf(endpoint.limits.pageDeadline);
  ldap_set_option(raw, LDAP_OPT_TIMEOUT, &patience);
  if (auto r = installTrust(raw, trusted); !r) return std::unexpected(r.error());
  ldap_set_option(raw, LDAP_OPT_CONNECT_CB, HandshakeWatch::callbacks());
  {
    HandshakeWatch watch(endpoint.limits.pageDeadline);
    rc = ldap_connect(raw);
    watch.finish();
    if (watch.expired())
      return fail("{}: no TLS handshake with the directory within its limit of {} ms", uri,
                  endpoint.limits.pageDeadline.count());
  }
  if (rc != LDAP_SUCCESS) return fail("{}: {}", uri, ldapError(raw, rc));
  Sockbuf* sb = nullptr;
  ber_len_t maxIncoming = endpoint.limits.maxMessage;
  if (ldap_get_option(raw, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS || !sb ||
      ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &maxIncoming) != 1)
    return fail("{}: could not limit the size of the directory's answers", uri);
  widenReceiveBuffer(raw);
  if (password.empty())
    return fail("{}: empty password refused by the directory client, no bind was sent", uri);
  std::string bindDn = endpoint.bindContainer.empty()
                           ? username
                           : "CN=" + escapeDnValue(username) + "," + endpoint.bindContainer;
  berval cred{static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
  rc = ldap_sasl_bind_s(raw, bindDn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) return fail("{}: bind as {}: {}", uri, bindDn, ldapError(raw, rc));
  return std::unique_ptr<DirectoryConnection>(std::move(conn));
}

// One bound connection, used in turn by every handle onto it.
struct SharedBind {
  std::mutex mutex;
  std::unique_ptr<DirectoryConnection> connection;
};

// What a search is about, for the call log.
std::string searchObject(const LdapSearchRequest& request) {
  static constexpr const char* kScopes[] = {"base", "one", "sub"};
  return fmt::format("{} ({}) {}", request.base, kScopes[static_cast<int>(request.scope)],
                     request.filter);
}

std::string entriesText(size_t n) { return fmt::format("{} {}", n, n == 1 ? "entry" : "entries"); }

// A manager's handle onto the bind it shares with the other managers of the
// run. Closing it lets go of the bind; the last handle closed unbinds. Its
// searches go into its own call log.
class SharedHandle final : public DirectoryConnection {
 public:
  SharedHandle(std::shared_ptr<SharedBind> bind, CallLog& calls)
      : bind_(std::move(bind)), calls_(calls) {}

  Result<std::vector<LdapEntry>> Search(const LdapSearchRequest& request) override {
    if (!bind_) return fail("LDAP connection closed");
    std::lock_guard lock(bind_->mutex);
    CallTimer timer(calls_, "directory", "search", searchObject(request));
    auto found = bind_->connection->Search(request);
    timer.done(found, found ? entriesText(found->size()) : "");
    return found;
  }
  Result<void> SearchEach(const LdapSearchRequest& request,
                          const std::function<void(LdapEntry&&)>& each) override {
    if (!bind_) return fail("LDAP connection closed");
    std::lock_guard lock(bind_->mutex);
    CallTimer timer(calls_, "directory", "search", searchObject(request));
    size_t n = 0;
    auto done = bind_->connection->SearchEach(request, [&](LdapEntry&& e) {
      ++n;
      each(std::move(e));
    });
    timer.done(done, entriesText(n));
    return done;
  }
  void Close() override { bind_.reset(); }

 private:
  std::shared_ptr<SharedBind> bind_;
  CallLog& calls_;
};

// The binds open in this process, by server, account, trusted set and limits. Each
// lives as long as a handle onto it, so a run's managers, which are built one
// after the other and torn down together, share one connection: one TLS
// handshake, one reading of the trusted roots and one bind instead of one per
// manager.
struct OpenBinds {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<SharedBind>> byKey;
  int opened = 0;
};

OpenBinds& openBinds() {
  static OpenBinds binds;
  return binds;
}

}  // namespace

Result<std::unique_ptr<DirectoryConnection>> openDirectoryConnection(
    const DirectoryEndpoint& endpoint, const TrustedCertificates& trusted,
    const std::string& username, const std::string& password, CallLog& calls) {
  const DirectoryLimits& l = endpoint.limits;
  std::string key =
      fmt::format("{}:{}\n{}\n{}\n{}\n{}\n{} {} {}", endpoint.host, endpoint.port,
                  endpoint.bindContainer, username, password, std::hash<std::string>{}(trusted.pem),
                  l.maxMessage, l.maxValueBytes, l.pageDeadline.count());
  OpenBinds& binds = openBinds();
  std::lock_guard lock(binds.mutex);
  if (auto open = binds.byKey[key].lock())
    return std::unique_ptr<DirectoryConnection>(
        std::make_unique<SharedHandle>(std::move(open), calls));
  CallTimer timer(calls, "directory", "bind",
                  fmt::format("{}:{} as {}", endpoint.host, endpoint.port, username));
  auto made = bindNew(endpoint, trusted, username, password);
  timer.done(made);
  if (!made) return std::unexpected(made.error());
  auto shared = std::make_shared<SharedBind>();
  shared->connection = std::move(*made);
  binds.byKey[key] = shared;
  ++binds.opened;
  return std::unique_ptr<DirectoryConnection>(
      std::make_unique<SharedHandle>(std::move(shared), calls));
}

int directoryBindsOpened() {
  OpenBinds& binds = openBinds();
  std::lock_guard lock(binds.mutex);
  return binds.opened;
}

Result<std::unique_ptr<DirectoryConnection>> getAdConnection(const std::string& username,
                                                             const std::string& password,
                                                             CallLog& calls) {
  auto trusted = rootCAsWithKELCert();
  if (!trusted) return std::unexpected(trusted.error());
  return openDirectoryConnection(adEndpoint(), *trusted, username, password, calls);
}

}  // namespace ferroxctl
