/*
 * Checks how the clients and managers are built: what the IAM client puts on each request, that no
 * running provisioning service is needed, and which error is reported when several things are
 * wrong at once. The tests steer construction by replacing the shared settings, which the
 * factories read when called. They put the built-in settings back at the end so that later tests
 * do not inherit the altered ones.
 */
#include "manager/connections.hpp"

#include <gtest/gtest.h>

#include "manager/contact_manager.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "testing/command_context.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxctl {
namespace {

TEST(IamClient, BaseUrlAndTheEditorOfEveryRequest) {
  Settings s = Settings::builtIn();
  s.iamOrigin = "https://iam.kel.example";
  setSettings(s);
  auto client = getIamApiClient("svc", "s3cret", noCallLog());
  ASSERT_TRUE(client) << client.error().message;
  EXPECT_EQ((*client)->Server, "https://iam.kel.example/iam-ws-legacy/");
  ASSERT_EQ((*client)->RequestEditors.size(), 1u);

  // Each case pairs the Accept header already on the request with the one expected after the
  // editors ran: a missing one becomes application/json, while text/plain stays.
  struct Case {
    const char* accept;  // null: the request names none
    const char* sent;
  } cases[] = {{nullptr, "application/json"}, {"text/plain", "text/plain"}};
  for (const auto& c : cases) {
    iam::HttpRequest request{"GET", "https://iam.kel.example/iam-ws-legacy/usermgr/user/x", {}, ""};
    if (c.accept) request.headers.Set("accept", c.accept);
    // Set in lower case and with a stale value, so the editor has to replace it. If names were
    // compared by case, a second field would appear and the count below would be three.
    request.headers.Set("authorization", "Bearer stale");
    ASSERT_TRUE((*client)->applyRequestEditors(request));
    EXPECT_EQ(request.headers.Get("Accept"), c.sent);
    EXPECT_EQ(request.headers.Get("Authorization"), "Basic c3ZjOnMzY3JldA==");
    EXPECT_EQ(request.headers.fields().size(), 2u) << "one field per name";
  }

  // An origin without a scheme has to be refused at construction, not at the first request.
  s.iamOrigin = "iam.kel.example";
  setSettings(s);
  EXPECT_FALSE(getIamApiClient("svc", "s3cret", noCallLog()));
  setSettings(Settings::builtIn());
}

// The error of a construction, or a marker when it unexpectedly succeeded.
template <typename T>
Error errorOf(Result<std::unique_ptr<T>> made) {
  // The marker contains none of the fragments the cases look for, so an unexpected success fails
  // the comparison with a readable message.
  if (made) return Error("(built)");
  return made.error();
}

// Gives each test the sandbox settings with a provisioning address that nobody answers, plus the
// credentials of the shared directory server. The member base keeps the working settings, from
// which a test can derive a broken copy or take back a single value.
class ManagerConstruction : public ::testing::Test {
 protected:
  void SetUp() override {
    base = ferroxtest::sandboxSettings();
    base.provisioningAddress = "127.0.0.1:1";  // nothing listens there
    setSettings(base);
    slapd = ferroxtest::sharedSlapd();
  }
  void TearDown() override { setSettings(Settings::builtIn()); }
  Settings base;
  ferroxtest::SlapdInfo slapd;
};

TEST_F(ManagerConstruction, SucceedWithoutARunningProvisioningService) {
  const auto& u = slapd.adUsername;
  const auto& p = slapd.adPassword;
  // Succeeds because a gRPC channel connects lazily: building the client does not contact the
  // address.
  auto contacts = NewContactManager(u, p, Options{true}, ferroxtest::unreadWait());
  ASSERT_TRUE(contacts) << contacts.error().message;
  EXPECT_TRUE((*contacts)->options().BlockOnFerroxRequests);
  auto lists = NewDistributionListManager(u, p, "iam", "iampw", ferroxtest::unreadWait());
  EXPECT_TRUE(lists) << lists.error().message;
  auto groups = NewKelGroupManager(u, p, "iam", "iampw", ferroxtest::unreadWait().console);
  EXPECT_TRUE(groups) << groups.error().message;
  // This factory takes the IAM credentials before the directory's, the reverse of the list and
  // group factories. Swapped pairs would still compile.
  auto users = NewKelUserManager("iam", "iampw", u, p, ferroxtest::unreadWait());
  ASSERT_TRUE(users) << users.error().message;

  (*users)->TearDown();
  // A read after TearDown has to return an error, not reopen the connection.
  auto afterTearDown = (*users)->GetFromAd("jdoe");
  EXPECT_FALSE(afterTearDown) << "the directory connection is closed";
}

// IAM and provisioning are both broken through the settings, and an empty password breaks the
// directory where a case wants it. Several steps could therefore fail in each case, and the
// fragment found in the message tells which one was tried first.
TEST_F(ManagerConstruction, FirstFailureInOpeningOrder) {
  Settings broken = base;
  broken.iamOrigin = "iam-without-scheme";
  broken.provisioningAddress = "";
  setSettings(broken);
  const std::string directoryRefusal = "empty password";
  const std::string iamFailure = "iam-without-scheme";
  struct Case {
    const char* what;
    std::function<Error()> build;
    std::string expected;
  } cases[] = {
      {"contact: directory first",
       [&] {
         return errorOf(NewContactManager(slapd.adUsername, "", {}, ferroxtest::unreadWait()));
       },
       directoryRefusal},
      {"contact: then provisioning",
       [&] {
         return errorOf(
             NewContactManager(slapd.adUsername, slapd.adPassword, {}, ferroxtest::unreadWait()));
       },
       "address"},
      {"list: directory before IAM",
       [&] {
         return errorOf(
             NewDistributionListManager(slapd.adUsername, "", "i", "p", ferroxtest::unreadWait()));
       },
       directoryRefusal},
      {"list: IAM before provisioning",
       [&] {
         // The directory password is right here, so opening gets past the directory and the two
         // remaining faults compete.
         return errorOf(NewDistributionListManager(slapd.adUsername, slapd.adPassword, "i", "p",
                                                   ferroxtest::unreadWait()));
       },
       iamFailure},
      {"group: directory before IAM",
       [&] {
         return errorOf(
             NewKelGroupManager(slapd.adUsername, "", "i", "p", ferroxtest::unreadWait().console));
       },
       directoryRefusal},
      {"user: IAM before the directory",
       [&] {
         return errorOf(
             NewKelUserManager("i", "p", slapd.adUsername, "", ferroxtest::unreadWait()));
       },
       iamFailure},
  };
  for (const auto& c : cases) {
    Error e = c.build();
    EXPECT_NE(e.message.find(c.expected), std::string::npos) << c.what << ": " << e.message;
  }

  // With the IAM origin working again, the empty provisioning address and the empty directory
  // password are the faults left, and the former has to be reported.
  broken.iamOrigin = base.iamOrigin;
  setSettings(broken);
  auto user = NewKelUserManager("i", "p", slapd.adUsername, "", ferroxtest::unreadWait());
  ASSERT_FALSE(user);
  EXPECT_NE(user.error().message.find("address"), std::string::npos)
      << "user: provisioning before the directory: " << user.error().message;
}

}  // namespace
}  // namespace ferroxctl
