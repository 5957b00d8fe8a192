#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ferroxtest {

/// What a certificate made for a test says about itself.
struct CertProfile {
  std::string commonName;
  std::vector<std::string> dnsNames;  // subjectAltName DNS entries
  std::vector<std::string> ipNames;   // subjectAltName IP entries
  bool ca = false;                    // a CA (may sign), else a TLS server
  bool forClients = false;            // a TLS client's certificate, not a server's
  int validFromDays = -1;             // relative to now
  int validToDays = 30;
};

/// A certificate and its key (EC P-256), in PEM.
struct Issued {
  std::string certPem;
  std::string keyPem;
  /// OpenSSL's subject name hash, the name ("<hash>.0") it takes in a hashed
  /// certificate directory.
  std::string subjectHash;
};

/// Makes a certificate as `profile` says, signed by `issuer` (self-signed when
/// null). Throws when OpenSSL fails.
Issued issueCertificate(const CertProfile& profile, const Issued* issuer = nullptr);

}  // namespace ferroxtest
