#include "client-auth/authenticated_context.hpp"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <future>

#include "client-auth/client.hpp"
#include "client-auth/oidc.hpp"
#include "client-auth/service_account_client.hpp"
#include "client-auth/token_cache.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"
#include "support/files.hpp"
#include "testing/recording_opener.hpp"
#include "testing/signin_testing.hpp"

namespace ferroxctl {
namespace {

using namespace clientauth::testing;

// A gRPC server on loopback that answers every call with UNIMPLEMENTED and
// keeps the "authorization" entries each call arrived with.
class RecordingServer : public grpc::CallbackGenericService {
 public:
  // Port 0 lets the system pick a free port, which BuildAndStart() writes to port_, so port_ is of
  // no use before that call.
  RecordingServer() {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterCallbackGenericService(this);
    server_ = builder.BuildAndStart();
  }
  // The gRPC server keeps a plain pointer to this service, so it has to stop before the service's
  // members go away.
  ~RecordingServer() override { server_->Shutdown(); }

  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override {
    std::vector<std::string> entries;
    // The metadata is a multimap, so a header sent twice shows up as two entries. The values are
    // copied because they point into memory owned by the call.
    auto [from, to] = ctx->client_metadata().equal_range("authorization");
    for (auto it = from; it != to; ++it) entries.emplace_back(it->second.data(), it->second.size());
    {
      std::lock_guard lock(mu_);
      calls_.push_back(entries);
    }
    // The base class's reactor ends the call with UNIMPLEMENTED, which is enough here because the
    // metadata has already been recorded.
    return grpc::CallbackGenericService::CreateReactor(ctx);
  }

  // One unary call with `ctx`.
  void call(grpc::ClientContext& ctx) {
    auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port_),
                                       grpc::InsecureChannelCredentials());
    grpc::GenericStub stub(channel);
    grpc::Slice empty("");
    grpc::ByteBuffer request(&empty, 1), response;
    std::promise<void> done;
    // The status is ignored, as UNIMPLEMENTED is expected. The callback and the call refer to
    // locals, so this function must wait for completion before it returns.
    stub.UnaryCall(&ctx, "/rud.people.People/ListGroups", {}, &request, &response,
                   [&](grpc::Status) { done.set_value(); });
    done.get_future().wait();
  }

  std::vector<std::vector<std::string>> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
  std::mutex mu_;
  std::vector<std::vector<std::string>> calls_;
};

class AuthenticatedContextTest : public ::testing::Test {
 protected:
  void TearDown() override { clientauth::setKeycloak(nullptr); }
  ScopedHome home;
  PrivateSignin signin;
  StringConsole console;
  FakeClock clock{std::chrono::system_clock::now()};
  ferroxtest::RecordingOpener opener;
  clientauth::SignInIo io{console, clock, opener};
};

TEST_F(AuthenticatedContextTest, EveryCallCarriesExactlyOneBearerEntry) {
  clientauth::chooseAuthenticator(signin.service.serviceAccount().username,
                                  signin.service.serviceAccount().password, io);
  RecordingServer server;
  auto contexts = AuthenticatedContexts(console);
  for (int i = 0; i < 2; ++i) {
    auto ctx = contexts();
    server.call(*ctx);
  }
  auto calls = server.calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& entries : calls) {
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].rfind("Bearer ", 0), 0u) << entries[0];
    EXPECT_TRUE(signin.service.verifyAccessToken(entries[0].substr(7)));
  }
  EXPECT_EQ(calls[0], calls[1]) << "the second call reuses the cached token";

  // The cache's expiry is read on the handed-in clock: once it shows a time
  // within the margin before the cached token's end, a new token is fetched.
  auto cached = clientauth::responseFromJson(*readFile(home.cacheFile(clientauth::CacheKey(
      signin.service.address(), "MORNA", signin.service.serviceAccount().username, {"openid"}))));
  ASSERT_TRUE(cached);
  const std::chrono::system_clock::time_point end{
      std::chrono::seconds(cached->Claims["exp"].get<long long>())};
  clock.advance(end - std::chrono::seconds(5) - clock.now());
  server.call(*contexts());
  ASSERT_EQ(server.calls().size(), 3u);
  EXPECT_NE(server.calls()[2], calls[0]);
  EXPECT_EQ(console.output(), "");
}

TEST_F(AuthenticatedContextTest, SignInFailurePrintsTheErrorAndEndsWithStatusOne) {
  clientauth::chooseAuthenticator(signin.service.serviceAccount().username, "wrong", io);
  ::testing::internal::CaptureStdout();
  int status = -1;
  try {
    AuthenticatedContext(console);
  } catch (const ProcessExit& e) {
    status = e.status;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "only the handed-in console tells";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(
      console.output(),
      "unexpected response from keycloak: "
      R"({"error":"unauthorized_client","error_description":"Invalid client or Invalid client credentials"})"
      "\n");
}

TEST(ChooseAuthenticator, BeforeTheChoiceEverySignInFails) {
  clientauth::setKeycloak(nullptr);
  auto r = clientauth::Keycloak().Authenticate({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no sign-in method has been chosen");
}

TEST(ChooseAuthenticator, ServiceAccountOnlyWithBothKeys) {
  StringConsole console;
  FakeClock clock;
  ferroxtest::RecordingOpener opener;
  struct Case {
    std::string user, password;
    bool serviceAccount;
  } cases[] = {{"bot", "secret", true}, {"bot", "", false}, {"", "secret", false}, {"", "", false}};
  for (const auto& c : cases) {
    clientauth::setKeycloak(nullptr);
    clientauth::chooseAuthenticator(c.user, c.password, {console, clock, opener});
    auto* account = dynamic_cast<clientauth::ServiceAccountClient*>(&clientauth::Keycloak());
    ASSERT_EQ(account != nullptr, c.serviceAccount) << c.user << "/" << c.password;
    if (account) {
      EXPECT_EQ(account->Username, c.user);
      EXPECT_EQ(account->Password, c.password);
      EXPECT_EQ(account->KeycloakDomain, "");
      EXPECT_EQ(account->Realm, "");
      EXPECT_EQ(&account->clock, &clock);
    } else {
      auto* client = dynamic_cast<clientauth::Client*>(&clientauth::Keycloak());
      ASSERT_NE(client, nullptr);
      EXPECT_EQ(client->Name, "rud-apps-ferroxctl");
      EXPECT_EQ(client->Ports.front(), 58632);
      EXPECT_EQ(client->Ports.size(), 10u);
      EXPECT_EQ(client->Flow, 0);
      EXPECT_EQ(&client->io.console, &console);
      EXPECT_EQ(&client->io.clock, &clock);
      EXPECT_EQ(&client->io.opener, &opener);
    }
  }
  clientauth::setKeycloak(nullptr);
}

}  // namespace
}  // namespace ferroxctl
