/*
 * Tests the field rules directly, then the running service through the tool's own client. Each
 * rule case edits a fresh copy of one valid request and compares the field named at the front of
 * the message. The call tests cover TLS, plaintext, a refused field, a refused token and a client
 * whose transport does not match the server's.
 */
#include "fake/resources_service.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client-auth/authenticated_context.hpp"
#include "servis/rud/resources/client.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"

namespace ferroxsandbox {
namespace {

namespace res = ::rud::resources;

// Breaks no rule for the prefix "morna", so a refusal in a case below comes from that case's edit.
// The first case, which edits nothing, proves this.
res::CreateResourceRequest validList() {
  res::CreateResourceRequest r;
  r.set_audit_message("import of the board's list");
  auto* resource = r.mutable_resource();
  resource->set_owner_group("groups/morna-vs-board");
  resource->set_resource_type(res::MAIL_DISTRIBUTION_LIST);
  resource->set_display_name("Board list");
  resource->set_description("Everyone on the board");
  auto* p = resource->add_permissions();
  p->set_principal_name("groups/morna-vs-fin");
  p->set_principal_type(res::ResourcePermission::GROUP);
  p->set_resource_role("resourcetypes/3/roles/owner");
  auto* dbl = resource->mutable_mail_distribution_list();
  dbl->set_identifier(12);
  dbl->set_email("vorstand@morna.example");
  dbl->set_org_prefix("morna");
  return r;
}

TEST(ResourceRules, EachRuleNamesTheFieldItRefuses) {
  using Edit = void (*)(res::CreateResourceRequest&);
  // The edits are plain function pointers, so the lambdas cannot capture anything and work only on
  // the request they are given.
  struct Case {
    Edit edit;
    std::string field;  // empty: accepted
  } cases[] = {
      {[](res::CreateResourceRequest&) {}, ""},
      {[](res::CreateResourceRequest& r) { r.set_audit_message("too short"); }, "audit_message"},
      {[](res::CreateResourceRequest& r) { r.set_audit_message(std::string(513, 'a')); },
       "audit_message"},
      {[](res::CreateResourceRequest& r) { r.set_audit_message("line one\nline two"); },
       "audit_message"},
      {[](res::CreateResourceRequest& r) { r.mutable_resource()->set_display_name("ab"); },
       "resource.display_name"},
      {[](res::CreateResourceRequest& r) { r.mutable_resource()->set_display_name("Äöü"); }, ""},
      {[](res::CreateResourceRequest& r) { r.mutable_resource()->set_description("short"); },
       "resource.description"},
      {[](res::CreateResourceRequest& r) {
         // After the prefix "morna" only one part, "vs", is left where two are needed.
         r.mutable_resource()->set_owner_group("groups/morna-vs");
       },
       "resource.owner_group"},
      {[](res::CreateResourceRequest& r) {
         // The shape is right, but the captured prefix "other" is not "morna".
         r.mutable_resource()->set_owner_group("groups/other-vs-x");
       },
       "resource.owner_group"},
      {[](res::CreateResourceRequest& r) {
         // The last part has 11 letters, one more than a part may have.
         r.mutable_resource()->set_owner_group("groups/morna-vs-abcdefghijk");
       },
       "resource.owner_group"},
      {[](res::CreateResourceRequest& r) {
         // The permission keeps its type GROUP, which is why a user's name is refused here.
         r.mutable_resource()->mutable_permissions(0)->set_principal_name("users/1");
       },
       "resource.permissions.principal_name"},
      {[](res::CreateResourceRequest& r) {
         // One above the highest identifier, 999.
         r.mutable_resource()->mutable_mail_distribution_list()->set_identifier(1000);
       },
       "resource.mail_distribution_list.identifier"},
      {[](res::CreateResourceRequest& r) {
         r.mutable_resource()->mutable_mail_distribution_list()->set_org_prefix("Morna");
       },
       "resource.mail_distribution_list.org_prefix"},
      {[](res::CreateResourceRequest& r) {
         // Only the type changes; the distribution list details stay, so the two no longer match.
         r.mutable_resource()->set_resource_type(res::MAIL_CONTACT);
       },
       "resource.details"},
      {[](res::CreateResourceRequest& r) {
         // Details are a oneof, so touching the contact clears the distribution list. Type and
         // details then agree, and the check gets as far as the aliases, 11 against a limit of 10.
         auto* c = r.mutable_resource()->mutable_mail_contact();
         r.mutable_resource()->set_resource_type(res::MAIL_CONTACT);
         c->set_org_prefix("morna");
         for (int i = 0; i < 11; ++i) c->add_email_aliases(fmt::format("a{}@x.example", i));
       },
       "resource.mail_contact.email_aliases"},
      {[](res::CreateResourceRequest& r) {
         auto* s = r.mutable_resource()->mutable_mail_service();
         r.mutable_resource()->set_resource_type(res::MAIL_SERVICE);
         // The prefix is checked before the domains, so without a valid one the case would report
         // org_prefix instead of the priority.
         s->set_org_prefix("morna");
         s->add_domains()->set_primary_mail_priority(0);
       },
       "resource.mail_service.domains.primary_mail_priority"},
  };
  for (const auto& c : cases) {
    auto request = validList();
    c.edit(request);
    auto problem = resourceRuleViolation(request, "morna");
    // Cuts "audit_message: must be ..." down to "audit_message". An accepted request gives an
    // empty problem without a colon, and its substring is empty too, matching the empty field.
    EXPECT_EQ(problem.substr(0, problem.find(':')), c.field) << problem;
  }
}

class ResourcesCalls : public ::testing::Test {
 protected:
  void SetUp() override { ctx = ferroxtest::trustSandboxPki(); }
  // Settings outlive a single test, so the built-in ones are put back for the next.
  void TearDown() override { ferroxctl::setSettings(ferroxctl::Settings::builtIn()); }
  static bool good(std::string_view t) { return t == "good-token"; }
  SandboxContext ctx;
};

TEST_F(ResourcesCalls, CreatesOverTlsOrPlaintextWithAnAssignedName) {
  // Each round has its own service and directory, so numbering starts at "resources/1" again.
  for (bool insecure : {false, true}) {
    ResourcesService service(good, {.tls = !insecure});
    ferroxtest::TempDir state;
    service.setRegistryFile(state / "resources/created.json");
    // The registry is already an empty array before the server starts or anything is created.
    EXPECT_EQ(nlohmann::json::parse(ferroxtest::slurp(state / "resources/created.json")),
              nlohmann::json::array());
    ASSERT_TRUE(service.start(ctx));
    auto client = ferroxctl::NewResourcesClient(service.address(), insecure);
    ASSERT_TRUE(client);
    ferroxtest::signInWith("good-token");
    auto created = (*client)->CreateResource(
        *ferroxctl::AuthenticatedContext(ferroxctl::systemConsole()), validList());
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_EQ(created->name(), "resources/1");
    EXPECT_EQ(created->mail_distribution_list().identifier(), 12);

    // Five characters, below the minimum of 10; the rest of the request stays valid.
    auto refused = validList();
    refused.set_audit_message("short");
    auto invalid = (*client)->CreateResource(
        *ferroxctl::AuthenticatedContext(ferroxctl::systemConsole()), refused);
    ASSERT_FALSE(invalid);
    // The rule's text arrives as the status description, with the gRPC code in front of it.
    EXPECT_EQ(invalid.error().message,
              "rpc error: code = InvalidArgument desc = audit_message: must be 10 to 512 printable "
              "characters");

    // The request itself is valid this time, so only the token can be the reason for the refusal.
    ferroxtest::signInWith("forged-token");
    auto unauthenticated = (*client)->CreateResource(
        *ferroxctl::AuthenticatedContext(ferroxctl::systemConsole()), validList());
    ASSERT_FALSE(unauthenticated);
    EXPECT_NE(unauthenticated.error().message.find("code = Unauthenticated"), std::string::npos);
    // Neither refused call has added an entry.
    EXPECT_EQ(service.created().size(), 1u);
    // Readable from outside: only what was created, with its assigned name.
    auto registry = nlohmann::json::parse(ferroxtest::slurp(state / "resources/created.json"));
    ASSERT_EQ(registry.size(), 1u) << registry;
    EXPECT_EQ(registry[0]["name"], "resources/1");
    // Protobuf's JSON form turns resource_type into resourceType and writes enum values by name.
    EXPECT_EQ(registry[0]["resourceType"], "MAIL_DISTRIBUTION_LIST");
    EXPECT_EQ(registry[0]["ownerGroup"], "groups/morna-vs-board");
  }
}

TEST_F(ResourcesCalls, TlsClientDoesNotFallBackToPlaintext) {
  ResourcesService plain(good, {.tls = false});
  ASSERT_TRUE(plain.start(ctx));
  ferroxtest::signInWith("good-token");
  // Creating a TLS client for the plaintext server is expected to succeed; it is the call that
  // must fail.
  auto client = ferroxctl::NewResourcesClient(plain.address(), false);
  ASSERT_TRUE(client);
  EXPECT_FALSE((*client)->CreateResource(
      *ferroxctl::AuthenticatedContext(ferroxctl::systemConsole()), validList()));
  // The failed call alone could hide a request that got through and lost its answer; the empty
  // list rules that out.
  EXPECT_TRUE(plain.created().empty());
}

}  // namespace
}  // namespace ferroxsandbox
