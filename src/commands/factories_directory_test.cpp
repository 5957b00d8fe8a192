/*
 * Checks the directory factories against a sandbox slapd: a missing password has to end the
 * process with the message of the factory concerned, and complete keys have to give independent
 * managers. The fixture fills the shared configuration store before each test and blanks it
 * afterwards, together with options and settings, so that no test inherits values from another.
 */
#include <gtest/gtest.h>

#include "commands/factories.hpp"
#include "commands/frame_hooks.hpp"
#include "commands/options.hpp"
#include "manager/contact_manager.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/config_store.hpp"
#include "support/exit.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxctl {
namespace {

class DirectoryFactories : public ::testing::Test {
 protected:
  void SetUp() override {
    setSettings(ferroxtest::sandboxSettings());
    slapd = ferroxtest::sharedSlapd();
    configStore().set("adUsername", slapd.adUsername);
    configStore().set("adPassword", slapd.adPassword);
    configStore().set("iamUsername", "iam-user");
    configStore().set("iamPassword", "iam-password");
  }
  void TearDown() override {
    for (const char* k : {"adUsername", "adPassword", "iamUsername", "iamPassword"})
      configStore().set(k, "");
    options() = OptionValues::defaults();
    setSettings(Settings::builtIn());
  }
  ferroxtest::SlapdInfo slapd;
};

TEST_F(DirectoryFactories, MissingDirectoryPasswordEndsWithTheFactorysMessage) {
  // The distinctive user name makes the log search further down meaningful: it would appear there
  // if a bind had been sent with it.
  configStore().set("adUsername", "factory-probe-51c2");
  configStore().set("adPassword", "");
  struct Case {
    const char* message;
    std::function<void()> build;
  } cases[] = {
      {"Failed to create user account manager: ", [] { getKelUserManager(); }},
      {"Failed to create kel group manager: ", [] { getKelGroupManager(); }},
      {"Failed to create distribution list manager: ", [] { getDistributionListManager(); }},
      {"Failed to create contact manager: ", [] { getContactManager(); }},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    // Stays -1 if the factory returns normally, so the expected 1 can only come from a
    // ProcessExit.
    int status = -1;
    try {
      c.build();
    } catch (const ProcessExit& e) {
      status = e.status;
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1) << c.message;
    EXPECT_TRUE(out.starts_with(c.message)) << out;
    // The factory's prefix is followed by the constructor's own error, which has to name the empty
    // password.
    EXPECT_NE(out.find("empty password"), std::string::npos) << out;
  }
  EXPECT_EQ(slapd.logText().find("factory-probe-51c2"), std::string::npos) << "no bind was sent";

  ::testing::internal::CaptureStdout();
  // Built once more because the loop has already consumed the earlier output. The keys are
  // unchanged, so it fails in the same way.
  EXPECT_THROW(getContactManager(), ProcessExit);
  EXPECT_TRUE(::testing::internal::GetCapturedStdout().ends_with(" \n"))
      << "the contact manager's message has a blank before its line break";
}

TEST_F(DirectoryFactories, BuildFromTheKeysAndTheBlockingOption) {
  EXPECT_TRUE(getKelUserManager());
  EXPECT_TRUE(getKelGroupManager());
  auto lists = getDistributionListManager();
  auto again = getDistributionListManager();
  EXPECT_NE(lists.get(), again.get()) << "every call builds its own manager";
  // The first manager is torn down before the second is used; with a shared connection the List
  // call below would fail.
  lists->TearDown();
  EXPECT_TRUE(again->List()) << "its connection is its own";

  // The manager's setting is the negation of the command option: false gives true here, and true
  // gives false below. The option is read during construction, so each check builds a new manager.
  EXPECT_TRUE(getContactManager()->options().BlockOnFerroxRequests);
  options().doNotBlockOnFerrox = true;
  EXPECT_FALSE(getContactManager()->options().BlockOnFerroxRequests);
}

}  // namespace
}  // namespace ferroxctl
