/*
 * Checks which servers a TLS dial accepts, by making real calls to a local gRPC server under
 * certificates issued for each case. The fixture issues the authorities and lays out a client's
 * trust files in a temporary directory; callOver then dials, makes one call and hands back the
 * error text, if there is one. The other two tests skip the server: one gives checkServer
 * certificates and names directly, the other dials with trust locations that yield no roots.
 */
#include "servis/grpc_channel.hpp"

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/server_context.h>
#include <gtest/gtest.h>

#include <chrono>

#include "fake/grpc_server.hpp"
#include "rud/people/people.grpc.pb.h"
#include "servis/server_trust.hpp"
#include "testing/process.hpp"
#include "testing/test_pki.hpp"

namespace ferroxctl {
namespace {

namespace people = ::rud::people;
using ferroxtest::CertProfile;
using ferroxtest::issueCertificate;
using ferroxtest::Issued;

// Answers every listing with one group, so a call that arrives succeeds.
class OneGroup final : public people::People::Service {
  grpc::Status ListGroups(grpc::ServerContext*, const people::ListGroupsRequest*,
                          people::ListGroupsResponse* reply) override {
    // callOver wants exactly one group, so a reply that was never filled in can't pass for a call
    // that arrived.
    reply->add_groups()->set_name("groups/one");
    return grpc::Status::OK;
  }
};

// One call over a TLS channel to `address` that trusts `trust`: "" when it
// arrived, else its error.
std::string callOver(const std::string& address, const TrustLocations& trust) {
  auto channel = dialTls(address, trust);
  // The prefix keeps a failed dial apart from a failed call: the text doesn't begin with "rpc
  // error:", which the rows that expect a refusal require.
  if (!channel) return "dial: " + channel.error().message;
  grpc::ClientContext ctx;
  // Only a bound on a broken test: a refused handshake fails the call at once.
  ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::minutes(1));
  people::ListGroupsResponse reply;
  auto status = people::People::NewStub(*channel)->ListGroups(&ctx, {}, &reply);
  if (!status.ok()) return statusError(status).message;
  return reply.groups_size() == 1 ? "" : "an empty answer";
}

// Where the root of the server's chain is known to the client.
enum class Known { Extra, PlatformDir, PlatformBundle, BundleWithoutDir, Nowhere };

// The server's certificate, its chain and which roots the client trusts, as
// table rows; each row gets fresh locations, so a fresh trust.
class TlsTrust : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, and `intermediate` and `notACa` are signed
  // with this one, so it must stay above them.
  Issued root = issueCertificate({.commonName = "Test Root", .ca = true});
  Issued intermediate = issueCertificate({.commonName = "Test Issuing CA", .ca = true}, &root);
  // Its presence on the platform means that a client without the right root still has some root.
  // The dial then succeeds, and the refusal comes from the check of the chain.
  Issued stranger = issueCertificate({.commonName = "Stranger Root", .ca = true});
  // A server's certificate, which may sign nothing.
  Issued notACa = issueCertificate({.commonName = "Not a CA", .dnsNames = {"localhost"}}, &root);

  Issued server(CertProfile profile, const Issued& issuer) {
    // The common name is localhost even where the DNS names differ. The row "another name" builds
    // on this: it is refused with a hostname mismatch although its common name fits the target.
    if (profile.commonName.empty()) profile.commonName = "localhost";
    return issueCertificate(profile, &issuer);
  }
  static CertProfile forThisMachine() {
    return {.dnsNames = {"localhost"}, .ipNames = {"127.0.0.1", "::1"}};
  }

  // Lays out a client's locations in `dir`: the stranger root is always on
  // the platform (directory and bundle), `trusted` where `known` says.
  TrustLocations locations(const ferroxtest::TempDir& dir, Known known, const Issued& trusted) {
    TrustLocations where{dir / "certs", dir / "bundle.pem", ""};
    std::string bundle = stranger.certPem;
    // OpenSSL looks up a certificate in a directory by its subject hash, with ".0" for the first
    // one of that hash. Under another file name it would not be found.
    ferroxtest::spit(where.certDir + "/" + stranger.subjectHash + ".0", stranger.certPem);
    switch (known) {
      case Known::Extra:
        where.extraRootCAFile = dir / "extra.pem";
        ferroxtest::spit(where.extraRootCAFile, trusted.certPem);
        break;
      case Known::PlatformDir:
        ferroxtest::spit(where.certDir + "/" + trusted.subjectHash + ".0", trusted.certPem);
        break;
      // The stranger's file stays behind in the old directory, where this client doesn't look.
      // Falling through then puts `trusted` in the bundle, the one place left to find it.
      case Known::BundleWithoutDir:
        where.certDir = dir / "no-such-dir";
        [[fallthrough]];
      case Known::PlatformBundle:
        bundle += trusted.certPem;
        break;
      case Known::Nowhere:
        break;
    }
    // Written after the switch, because two of the layouts add `trusted` to the bundle there.
    ferroxtest::spit(where.certFile, bundle);
    return where;
  }
};

TEST_F(TlsTrust, ServersAreReachedOnlyWithATrustedChainForTheirName) {
  const auto machine = forThisMachine();
  struct Case {
    const char* name;
    CertProfile leaf;
    const Issued* issuer;  // of the leaf
    bool presentsIssuer;   // the server sends the issuer after its leaf
    std::string host;      // of the client's target
    Known known;
    const Issued* trusted;  // the certificate the client is given
    std::string refusal;    // "": reached; else part of the call's error
    // The bundle is read only when the extra root and the directory don't settle the matter. That
    // covers the two accepted rows whose root is in the bundle alone, and each refused row, even
    // for a fault the bundle can't cure, such as an expired leaf.
    bool bundleRead;
  } cases[] = {
      {"extra root", machine, &root, false, "localhost", Known::Extra, &root, "", false},
      {"extra root, intermediate presented", machine, &intermediate, true, "localhost",
       Known::Extra, &root, "", false},
      {"root in the platform directory", machine, &intermediate, true, "127.0.0.1",
       Known::PlatformDir, &root, "", false},
      {"root in the platform bundle only", machine, &root, false, "localhost",
       Known::PlatformBundle, &root, "", true},
      {"no platform directory", machine, &intermediate, true, "localhost", Known::BundleWithoutDir,
       &root, "", true},
      {"IPv6 address", machine, &root, false, "[::1]", Known::Extra, &root, "", false},
      {"extra root is an intermediate", machine, &intermediate, false, "localhost", Known::Extra,
       &intermediate, "", false},
      {"an intermediate in the platform directory", machine, &intermediate, false, "localhost",
       Known::PlatformDir, &intermediate, "unable to get issuer certificate", true},
      {"an intermediate in the platform bundle", machine, &intermediate, false, "localhost",
       Known::PlatformBundle, &intermediate, "unable to get issuer certificate", true},
      {"issued by a certificate that is no CA", machine, &notACa, true, "localhost", Known::Extra,
       &root, "invalid CA certificate", true},
      {"a CA as the server's certificate",
       {.dnsNames = {"localhost"}, .ca = true},
       &root,
       false,
       "localhost",
       Known::Extra,
       &root,
       "unsuitable certificate purpose",
       true},
      {"unknown CA", machine, &root, false, "localhost", Known::Nowhere, &root,
       "the certificate of localhost is not trusted: unable to get local issuer certificate", true},
      {"intermediate not presented", machine, &intermediate, false, "localhost", Known::PlatformDir,
       &root, "unable to get local issuer certificate", true},
      {"another name",
       {.dnsNames = {"people.example"}},
       &root,
       false,
       "localhost",
       Known::Extra,
       &root,
       "the certificate of localhost is not trusted: hostname mismatch",
       true},
      {"a name, not the address",
       {.dnsNames = {"localhost", "127.0.0.1"}},
       &root,
       false,
       "127.0.0.1",
       Known::Extra,
       &root,
       "the certificate of 127.0.0.1 is not trusted: IP address mismatch",
       true},
      {"another address",
       {.ipNames = {"127.0.0.2"}},
       &root,
       false,
       "127.0.0.1",
       Known::Extra,
       &root,
       "IP address mismatch",
       true},
      {"expired",
       {.dnsNames = {"localhost"}, .validFromDays = -30, .validToDays = -1},
       &root,
       false,
       "localhost",
       Known::Extra,
       &root,
       "certificate has expired",
       true},
      {"a client's certificate",
       {.dnsNames = {"localhost"}, .forClients = true},
       &root,
       false,
       "localhost",
       Known::Extra,
       &root,
       "unsuitable certificate purpose",
       true},
      {"not yet valid",
       {.dnsNames = {"localhost"}, .validFromDays = 2},
       &root,
       false,
       "localhost",
       Known::Extra,
       &root,
       "certificate is not yet valid",
       true},
  };
  OneGroup service;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Issued leaf = server(c.leaf, *c.issuer);
    // Declared before the server, so the directory with its key and certificate is removed only
    // after the server object is gone.
    ferroxtest::TempDir dir;
    ferroxsandbox::SandboxContext pki;
    pki.serverCertFile = dir / "server.pem";
    pki.serverKeyFile = dir / "server.key";
    // Order matters in this file: the server's own certificate has to come first, then the issuer
    // that signed it.
    ferroxtest::spit(pki.serverCertFile,
                     leaf.certPem + (c.presentsIssuer ? c.issuer->certPem : ""));
    ferroxtest::spit(pki.serverKeyFile, leaf.keyPem);
    auto listening = ferroxsandbox::GrpcServer::start(service, {.host = "[::]"}, pki);
    ASSERT_TRUE(listening) << listening.error().message;
    const std::string address = (*listening)->address();
    // Only the port is kept, found by the last colon as an IPv6 host contains others. The row's
    // own host goes in front of it, since that is the name the certificate is checked against.
    const std::string port = address.substr(address.rfind(':') + 1);

    auto where = locations(dir, c.known, *c.trusted);
    // The count carries over from row to row, so each row looks at the difference across its one
    // call.
    auto readsBefore = platformBundleReads();
    auto error = callOver(c.host + ":" + port, where);
    if (c.refusal.empty()) {
      EXPECT_EQ(error, "");
    } else {
      // Unavailable, because a refused handshake leaves the call without a connection. A call that
      // ran into callOver's one-minute bound would report DeadlineExceeded and fail here.
      EXPECT_TRUE(error.starts_with("rpc error: code = Unavailable desc = ")) << error;
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
    EXPECT_EQ(platformBundleReads() - readsBefore, c.bundleRead ? 1u : 0u);
    (*listening)->stop();
  }
}

TEST_F(TlsTrust, ACheckRefusesNoCertificateAndNoName) {
  ferroxtest::TempDir dir;
  auto trust = serverTrust(locations(dir, Known::Extra, root));
  ASSERT_TRUE(trust) << trust.error().message;
  const std::string leaf = server(forThisMachine(), root).certPem;
  // The PEM frame is in order but the body is no certificate, so as a leaf it counts as none
  // presented. As the chain it changes nothing, because the root signed the good leaf directly.
  const std::string garbage =
      "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n";
  struct Case {
    const char* name;
    std::string leaf, chain, host;
    std::string error;  // "": trusted
  } cases[] = {
      {"a trusted leaf", leaf, leaf, "localhost", ""},
      {"a trusted leaf, a garbage chain", leaf, garbage, "localhost", ""},
      {"no certificate", "", "", "localhost", "the server presented no certificate"},
      {"garbage", garbage, garbage, "localhost", "the server presented no certificate"},
      {"no host", leaf, leaf, "", "no server name to check the certificate against"},
      {"empty brackets", leaf, leaf, "[]",
       "the certificate of [] is not trusted: hostname mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = checkServer(**trust, c.leaf, c.chain, c.host);
    // Messages are compared whole. The host "[]" is not empty, so it gets past the check for a
    // missing name and fails only when matched with the certificate.
    EXPECT_EQ(checked ? "" : checked.error().message, c.error);
  }
}

TEST_F(TlsTrust, ADialFailsWithoutUsableRoots) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "empty.pem", "no certificate here\n");
  // Neither "certs" nor "bundle.pem" is created, so no row has platform roots. The first two rows
  // still report the extra file, which shows that its error comes before the lack of roots.
  struct Case {
    const char* name;
    TrustLocations where;
    std::string error;
  } cases[] = {
      {"extra root file missing",
       {dir / "certs", dir / "bundle.pem", dir / "missing.pem"},
       "reading the trusted root certificate: open " + dir / "missing.pem" +
           ": No such file or directory"},
      {"extra root file without a certificate",
       {dir / "certs", dir / "bundle.pem", dir / "empty.pem"},
       "reading the trusted root certificate: no certificate in " + dir / "empty.pem"},
      {"no roots anywhere",
       {dir / "certs", dir / "bundle.pem", ""},
       "no trusted root certificates found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing has to listen at this address, as the dial ends before a channel is made.
    auto channel = dialTls("localhost:1", c.where);
    ASSERT_FALSE(channel);
    EXPECT_EQ(channel.error().message, c.error);
  }
}

}  // namespace
}  // namespace ferroxctl
