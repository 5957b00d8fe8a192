#include <gtest/gtest.h>

#include "commands/factories.hpp"
#include "manager/contact_manager.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/config_store.hpp"
#include "support/exit.hpp"
#include "testing/command_context.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxctl {
namespace {

class DirectoryFactories : public ::testing::Test {
 protected:
  void SetUp() override {
    setSettings(ferroxtest::sandboxSettings());
    slapd = ferroxtest::sharedSlapd();
    world.config.set("adUsername", slapd.adUsername);
    world.config.set("adPassword", slapd.adPassword);
    world.config.set("iamUsername", "iam-user");
    world.config.set("iamPassword", "iam-password");
  }
  void TearDown() override { setSettings(Settings::builtIn()); }
  ferroxtest::SlapdInfo slapd;
  ferroxtest::CommandWorld world;
  CommandContext ctx = world.context();
};

TEST_F(DirectoryFactories, MissingDirectoryPasswordEndsWithTheFactorysMessage) {
  world.config.set("adUsername", "factory-probe-51c2");
  world.config.set("adPassword", "");
  struct Case {
    const char* message;
    std::function<void()> build;
  } cases[] = {
      {"Failed to create user account manager: ", [&] { getKelUserManager(ctx); }},
      {"Failed to create kel group manager: ", [&] { getKelGroupManager(ctx); }},
      {"Failed to create distribution list manager: ", [&] { getDistributionListManager(ctx); }},
      {"Failed to create contact manager: ", [&] { getContactManager(ctx); }},
  };
  for (const auto& c : cases) {
    const size_t before = world.console.output().size();
    int status = -1;
    try {
      c.build();
    } catch (const ProcessExit& e) {
      status = e.status;
    }
    std::string out = world.console.output().substr(before);
    EXPECT_EQ(status, 1) << c.message;
    EXPECT_TRUE(out.starts_with(c.message)) << out;
    EXPECT_NE(out.find("empty password"), std::string::npos) << out;
  }
  EXPECT_EQ(slapd.logText().find("factory-probe-51c2"), std::string::npos) << "no bind was sent";

  EXPECT_THROW(getContactManager(ctx), ProcessExit);
  EXPECT_TRUE(world.console.output().ends_with(" \n"))
      << "the contact manager's message has a blank before its line break";
}

TEST_F(DirectoryFactories, BuildFromTheKeysAndTheBlockingOption) {
  EXPECT_TRUE(getKelUserManager(ctx));
  EXPECT_TRUE(getKelGroupManager(ctx));
  auto lists = getDistributionListManager(ctx);
  auto again = getDistributionListManager(ctx);
  EXPECT_NE(lists.get(), again.get()) << "every call builds its own manager";
  lists->TearDown();
  EXPECT_TRUE(again->List()) << "its connection is its own";

  EXPECT_TRUE(getContactManager(ctx)->options().BlockOnFerroxRequests);
  world.options.doNotBlockOnFerrox = true;
  EXPECT_FALSE(getContactManager(ctx)->options().BlockOnFerroxRequests);
}

}  // namespace
}  // namespace ferroxctl
