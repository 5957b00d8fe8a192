// The certificate chain a TLS server presents, as the gRPC channels' server
// check takes it: the first line is the channel's host, the rest the chain in
// PEM (its first certificate the server's own). The check trusts one root
// whose key was thrown away, so no input can make a chain that leads to it:
// whatever the server sends, the check must refuse it, and never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "servis/server_trust.hpp"

namespace {

using namespace ferroxctl;

constexpr const char* kRoot = R"(-----BEGIN CERTIFICATE-----
MIIBoDCCAUWgAwIBAgIUHgVnvrAP8RBgSzpEteucpmMDA20wCgYIKoZIzj0EAwIw
HDEaMBgGA1UEAwwRRnV6eiBUcnVzdGVkIFJvb3QwIBcNMjcwMTAzMTQ0NzQyWhgP
MjEyNjEyMTAxNDQ3NDJaMBwxGjAYBgNVBAMMEUZ1enogVHJ1c3RlZCBSb290MFkw
EwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEq1fNnwOX3yA9VDWITACY+iJES3L5lvyi
jocSjKI6qydHu+a0Ho1JhMPyMRRTUSR/wd3ayQMcJxIkHyzjMrYdjaNjMGEwHQYD
VR0OBBYEFMAIFDoRbq5j72nUSauXnzwGWxr2MB8GA1UdIwQYMBaAFMAIFDoRbq5j
72nUSauXnzwGWxr2MA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgEGMAoG
CCqGSM49BAMCA0kAMEYCIQCzGU1VdfN+f2jiY2y15FFK7ONAri/rEps8wwZLrppS
ZwIhAIDUWg5nI4SI3frpEiuCFCjQOreWvA8p+TqeDIhe65Ax
-----END CERTIFICATE-----
)";

ServerTrust& trust() {
  static ServerTrust* made = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/server-chain-fuzz-" + std::to_string(getpid());
    std::string root = dir + ".pem";
    std::ofstream(root) << kRoot;
    // The root is read when the trust is made; nothing else is on disk.
    auto opened = serverTrust({dir + "-no-certs", dir + "-no-bundle.pem", root});
    unlink(root.c_str());
    if (!opened) __builtin_trap();
    return *opened;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  auto chain = input.substr(newline + 1);
  if (checkServer(trust(), chain, chain, input.substr(0, newline))) __builtin_trap();
  return 0;
}
