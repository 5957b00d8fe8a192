// The sandbox's provisioning service as the sandbox runs it: requests land
// in the shared directory, calls are counted, and no password reaches a log.
#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/directory_admin.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::requiredEnv;
using ferroxtest::slurp;

// Sends one EditMailbox request carrying two new passwords to the sandbox's provisioning service
// and checks the result from outside. Each password must bind over LDAPS as its own directory
// entry, neither may appear in the slapd or services log, and the call counter must have risen by
// one. The counter, CA certificate and services log are read from the sandbox state directory.
TEST(SandboxProvisioning, PasswordsLandInTheDirectoryAndInNoLog) {
  auto settings = ferroxtest::sandboxSettings();
  auto slapd = ferroxtest::sharedSlapd();
  std::string state = requiredEnv("FERROXCTL_SANDBOX_STATE");
  auto client = ferroxctl::NewFerroxapiClient(settings.provisioningAddress);
  ASSERT_TRUE(client);
  // Text that does not parse gives a discarded value instead of an exception; that is not an
  // object, so the baseline becomes 0.
  auto before = nlohmann::json::parse(slurp(state + "/calls/ferroxapi.json"), nullptr, false);
  int edits = before.is_object() ? before.value("EditMailbox", 0) : 0;

  morna::ferroxapi::EditMailboxMessage m;
  m.set_mailbox_kelid("eother");
  m.set_ldap_password("e2e-ldap-secret-731#");
  m.set_active_directory_password("e2e-ad-secret-915#");
  grpc::ClientContext ctx;
  auto answer = (*client)->EditMailbox(ctx, m);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status(), morna::ferroxapi::FINISHED) << answer->comment();

  std::string ca = state + "/pki/ca.pem", uri = "ldaps://" + slapd.host + ":" + slapd.port;
  EXPECT_TRUE(ferroxsandbox::tryBind(uri, ca, "CN=eother,OU=People," + slapd.adSuffix,
                                     "e2e-ad-secret-915#"));
  EXPECT_TRUE(ferroxsandbox::tryBind(uri, ca, "cn=eother,ou=people,dc=accounts,dc=kel,dc=example",
                                     "e2e-ldap-secret-731#"));
  for (const auto& log : {slapd.logText(), slurp(state + "/logs/services.log")}) {
    EXPECT_EQ(log.find("e2e-ldap-secret"), std::string::npos);
    EXPECT_EQ(log.find("e2e-ad-secret"), std::string::npos);
  }
  auto after = nlohmann::json::parse(slurp(state + "/calls/ferroxapi.json"));
  // Comparing with the baseline tolerates earlier calls, but another EditMailbox call made during
  // this test would break the equality.
  EXPECT_EQ(after.value("EditMailbox", 0), edits + 1);
}

}  // namespace
