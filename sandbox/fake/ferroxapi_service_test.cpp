/*
 * Drives the provisioning fake over a real gRPC connection and checks the queue, the masked
 * request log, the refusals and the hand-over to an executor. Each test gets a service and a
 * client of its own, sends changes through the client and then reads the outcome either from the
 * service object or from the client's result. Settings such as the script and the executor are
 * made before the change is sent, because they apply to requests queued afterwards.
 */
#include "fake/ferroxapi_service.hpp"

#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include <fstream>

#include "servis/morna/ferroxapi/client.hpp"
#include "testing/process.hpp"

namespace ferroxsandbox {
namespace {

namespace fx = ::morna::ferroxapi;
using ferroxctl::getMailAddressMessage;

// The service is declared before the client, so the client is destroyed first and its server
// outlives it.
class FerroxapiFake : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty context is enough, as the service listens in plaintext by default and needs no
    // certificate.
    ASSERT_TRUE(service.start({}));
    client = std::move(*ferroxctl::NewFerroxapiClient(service.address()));
  }
  FerroxapiService service;
  std::unique_ptr<ferroxctl::FerroxapiClient> client;
};

TEST_F(FerroxapiFake, QueuesEachChangeWithItsTypeAndPackedRequest) {
  fx::CreateDistributionListMessage create;
  *create.mutable_primary_email() = getMailAddressMessage("morna-dbl-12@morna.example");
  create.set_name("morna-dbl-12");
  create.set_security_group_setting(fx::SECURTIY_GROUP_SETTING_FALSE);
  fx::EditMailboxMessage edit;
  edit.set_mailbox_kelid("aberg");
  edit.set_ldap_password("x");
  {
    // A ClientContext serves one call only, so each call in these tests has its own.
    grpc::ClientContext a, b;
    ASSERT_TRUE(client->CreateDistributionList(a, create));
    ASSERT_TRUE(client->EditMailbox(b, edit));
  }
  auto queue = service.queue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].info.type(), fx::CREATE_LIST);
  EXPECT_EQ(queue[1].info.type(), fx::EDIT_MAILBOX);
  EXPECT_NE(queue[0].info.id(), queue[1].info.id());
  fx::CreateDistributionListMessage stored;
  ASSERT_TRUE(queue[0].info.request().UnpackTo(&stored));
  EXPECT_EQ(stored.primary_email().domain(), "morna.example");
  EXPECT_EQ(stored.security_group_setting(), fx::SECURTIY_GROUP_SETTING_FALSE);
  // With neither script nor delay set, the request is finished inside the call, so the end time is
  // already there without a poll.
  EXPECT_TRUE(queue[0].info.has_end_time());
}

// Each call is kept as sent, refused ones too, with its passwords masked: the
// log and its file show whether one was sent, never what it was.
TEST_F(FerroxapiFake, KeepsEveryRequestWithItsPasswordsMasked) {
  ferroxtest::TempDir dir;
  std::string logFile = requestLogFile(dir.path(), "ferroxapi");
  service.setRequestLogFile(logFile);
  fx::EditMailboxMessage edit;
  edit.set_mailbox_kelid("aberg");
  edit.set_ldap_password("secret-ldap-pw");
  // Left empty on purpose: without an address the call is refused, yet it must appear as the
  // second log entry.
  fx::DeleteContactMessage refused;
  {
    grpc::ClientContext a, b;
    ASSERT_TRUE(client->EditMailbox(a, edit));
    ASSERT_FALSE(client->DeleteContact(b, refused));
  }
  auto file = readRequestLog(logFile);
  ASSERT_TRUE(file) << file.error().message;
  // Runs the same checks on the log in memory and on the one read back from the file.
  for (const auto& requests : {service.requests(), *file}) {
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].operation, "EditMailbox");
    EXPECT_EQ(requests[0].path, "/morna.ferroxapi.Ferroxapi/EditMailbox");
    EXPECT_EQ(requests[0].body["mailbox_kelid"], "aberg");
    EXPECT_EQ(requests[0].body["ldap_password"], "***");
    EXPECT_EQ(requests[0].body["active_directory_password"], "") << "not sent, so not masked";
    EXPECT_EQ(requests[1].operation, "DeleteContact");
  }
  std::ifstream in(logFile);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("secret-ldap-pw"), std::string::npos);
}

TEST_F(FerroxapiFake, RefusesRequestsItCouldNotCarryOut) {
  fx::DeleteContactMessage noDomain;
  *noDomain.mutable_email() = getMailAddressMessage("text-without-at");
  // The current address is valid, so the error can only come from the alias, whose domain is
  // empty. It has to name the field at fault.
  fx::EditContactMessage badAlias;
  *badAlias.mutable_current_email() = getMailAddressMessage("c@extern.example");
  *badAlias.add_internal_aliases_to_add() = getMailAddressMessage("alias@");
  fx::EditGuestMessage noAccount;
  grpc::ClientContext a, b, c;
  auto r1 = client->DeleteContact(a, noDomain);
  auto r2 = client->EditContact(b, badAlias);
  auto r3 = client->EditGuest(c, noAccount);
  ASSERT_FALSE(r1);
  EXPECT_EQ(
      r1.error().message,
      "rpc error: code = InvalidArgument desc = email: an address needs a prefix and a domain");
  ASSERT_FALSE(r2);
  EXPECT_NE(r2.error().message.find("internal_aliases_to_add"), std::string::npos);
  ASSERT_FALSE(r3);
  EXPECT_NE(r3.error().message.find("kelid is required"), std::string::npos);
  EXPECT_TRUE(service.queue().empty());
}

TEST_F(FerroxapiFake, ExecutorRunsOnFinishAndItsFailureEndsTheRequestInError) {
  std::vector<int> executed;
  service.setExecutor([&](const fx::RequestInformationMessage& r) -> std::optional<std::string> {
    executed.push_back(r.id());
    if (r.type() == fx::DELETE_LIST) return "no such list";
    return std::nullopt;
  });
  // The change call answers ENQUEUED and the first poll moves on to FINISHED, which runs the
  // executor. Its error text turns the request into ERROR, and the second poll must find that
  // unchanged.
  service.setScript({fx::ENQUEUED, fx::FINISHED});
  fx::DeleteDistributionListMessage del;
  *del.mutable_primary_email() = getMailAddressMessage("morna-dbl-3@morna.example");
  grpc::ClientContext a;
  auto queued = client->DeleteDistributionList(a, del);
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->status(), fx::ENQUEUED);
  EXPECT_TRUE(executed.empty());
  fx::RequestInformationIdMessage id;
  id.set_id(queued->id());
  for (int poll = 0; poll < 2; ++poll) {
    grpc::ClientContext ctx;
    auto now = client->GetRequestMessage(ctx, id);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->status(), fx::ERROR);
    EXPECT_EQ(now->comment(), "no such list");
  }
  EXPECT_EQ(executed, std::vector<int>{queued->id()});  // settled requests are not run again
  id.set_id(999);
  grpc::ClientContext b;
  EXPECT_EQ(client->GetRequestMessage(b, id).error().message,
            "rpc error: code = NotFound desc = no request with id 999");
}

}  // namespace
}  // namespace ferroxsandbox
