#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace ferroxctl {

/// Where the roots that a TLS server's certificate must lead to come from.
struct TrustLocations {
  /// A hashed certificate directory ("<subject hash>.0", …): only the roots a
  /// chain names are read, when a check first needs them.
  std::string certDir;
  /// A bundle of the same platform roots, read whole (once) only when a check
  /// fails without it, so trust never depends on the directory being complete.
  std::string certFile;
  /// The deployment's own roots (PEM), read when the trust is first made.
  std::string extraRootCAFile;

  /// The platform's locations (OpenSSL's built-in defaults) with `extraRootCAFile`.
  static TrustLocations platform(std::string extraRootCAFile);
  auto operator<=>(const TrustLocations&) const = default;
};

/// The trusted roots of `where`, made once per process and shared by every
/// channel that trusts them. Fails when the extra root file cannot be read or
/// holds no certificate, or when no root can be found at all.
class ServerTrust;
Result<ServerTrust*> serverTrust(const TrustLocations& where);

/// Checks a TLS server's certificate as a TLS client would: `leafPem` must
/// chain (through the intermediates of `chainPem`, as the server presented
/// them) to a trusted root, be valid now, be meant for a TLS server and name
/// `host` (a DNS name, or an IPv4/IPv6 address, with or without brackets).
/// The error names the reason as OpenSSL gives it.
Result<void> checkServer(ServerTrust& trust, std::string_view leafPem, std::string_view chainPem,
                         std::string_view host);

/// How many times a platform bundle has been read into a trust so far, for
/// tests that check it is read only when the directory does not settle a check.
std::size_t platformBundleReads();

}  // namespace ferroxctl
