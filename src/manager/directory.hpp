#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/call_log.hpp"
#include "support/error.hpp"

struct ldap;

namespace ferroxctl {

/// "LDAP result code <rc>: <text> (<server diagnostic>)" for a failed call on `ld` (may be null).
std::string ldapError(struct ldap* ld, int rc);

/// One attribute of a directory entry with its values in the server's order.
struct LdapAttribute {
  std::string name;
  std::vector<std::string> values;
};

/// One entry of a search answer.
struct LdapEntry {
  std::string dn;
  std::vector<LdapAttribute> attributes;

  /// The first value of the attribute named exactly `name` (case-sensitive);
  /// "" when the attribute is absent or has no values.
  std::string GetAttributeValue(std::string_view name) const;
  /// All values of the attribute named exactly `name`, in the server's order.
  const std::vector<std::string>& GetAttributeValues(std::string_view name) const;
};

enum class LdapScope { Base, OneLevel, Subtree };

/// Entries asked for per page of a search. Active Directory serves at most
/// 1,000 entries per answer (its MaxPageSize) and ends an unpaged search
/// there with "size limit exceeded".
inline constexpr int kDirectoryPageSize = 1000;

/// A search: no size or time limit, aliases never dereferenced, values (not
/// only types) requested. It is read in pages of `kDirectoryPageSize` with the
/// paged-results control (RFC 2696, not critical, so a directory without it
/// answers in one go); the caller sees one answer.
struct LdapSearchRequest {
  std::string base;
  LdapScope scope = LdapScope::Subtree;
  std::string filter;
  std::vector<std::string> attributes;
};

/// A bound directory connection. Abstract so a test can stand in for the
/// server where it only needs to see the requests.
class DirectoryConnection {
 public:
  virtual ~DirectoryConnection() = default;
  /// The entries of the answer in the server's order; the server's or the
  /// connection's error otherwise. An answer the server cut short (a size or
  /// time limit) is an error, never a complete answer.
  virtual Result<std::vector<LdapEntry>> Search(const LdapSearchRequest& request) = 0;
  /// The same search, handing each entry to `each` as it arrives (so a large
  /// answer is never held twice). By default through Search.
  virtual Result<void> SearchEach(const LdapSearchRequest& request,
                                  const std::function<void(LdapEntry&&)>& each);
  /// Unbinds and closes; later searches fail. Closing twice is harmless.
  virtual void Close() = 0;
};

/// The certificates trusted for the directory connection, as PEM text.
struct TrustedCertificates {
  std::string pem;
  /// How many certificates the institution root contributed.
  int count = 0;
};

/// The platform's trust store (the OpenSSL default certificate file, or the
/// file named by SSL_CERT_FILE; nothing where there is none) with the
/// institution root certificate added (setting kelRootCertificateFile when
/// set, else kelRootCertificate). Fails with "Failed to add KEL root CA.\n"
/// when no certificate can be taken from the institution root.
Result<TrustedCertificates> rootCAsWithKELCert();

/// The platform's trust store with the setting extraRootCAFile added when
/// set (empty in the product; the sandbox CA in the sandbox). A named file
/// that cannot be read is an error.
Result<TrustedCertificates> systemRootCAs();

/// What the directory's answers may cost, so that no answer fills the
/// memory or hangs a command: one message (an entry) at most `maxMessage`
/// bytes, the attribute values of one search at most `maxValueBytes` in all,
/// each page of a search (and the bind) answered within `pageDeadline`.
struct DirectoryLimits {
  std::size_t maxMessage = 16 * 1024 * 1024;
  std::size_t maxValueBytes = 256 * 1024 * 1024;
  std::chrono::milliseconds pageDeadline{std::chrono::minutes(2)};
};

/// Options of a directory connection beside the credentials.
struct DirectoryEndpoint {
  std::string host;
  std::string port;
  /// The bind name is "CN=" + username + "," + container; with no container
  /// the username is the whole bind name (a DN).
  std::string bindContainer;
  DirectoryLimits limits;
};

/// How many binds openDirectoryConnection has made in this process (handles
/// onto an open one not counted), for tests of the sharing.
int directoryBindsOpened();

/// The institution's Active Directory as the deployment settings name it.
DirectoryEndpoint adEndpoint();

/// Opens LDAPS to `endpoint` (TLS from the first byte, the server's
/// certificate checked against `trusted` and its name against the host
/// dialled) and binds simply as "CN=<username>,<container>". An empty password
/// is refused before any bind is sent. Errors are the client's or server's.
/// While a connection to the same server, account, trusted set and limits is open in
/// this process, the new one is a handle onto it (searches take turns): the
/// managers of a run share one bind. Closing a handle leaves the others open.
/// The bind (when one is sent) and every search of the handle are logged to
/// `calls`: base, scope and filter, the number of entries or the error.
Result<std::unique_ptr<DirectoryConnection>> openDirectoryConnection(
    const DirectoryEndpoint& endpoint, const TrustedCertificates& trusted,
    const std::string& username, const std::string& password, CallLog& calls = noCallLog());

/// A bound connection to the institution's Active Directory, trusting the
/// platform store and the institution root (`rootCAsWithKELCert`).
Result<std::unique_ptr<DirectoryConnection>> getAdConnection(const std::string& username,
                                                             const std::string& password,
                                                             CallLog& calls = noCallLog());

}  // namespace ferroxctl
