#include <gtest/gtest.h>

#include "commands/factories.hpp"
#include "fake/ferroxapi_service.hpp"
#include "manager/group_manager.hpp"
#include "manager/resource_manager.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/exit.hpp"
#include "support/settings.hpp"
#include "testing/command_context.hpp"
#include "testing/grpc_testing.hpp"

namespace ferroxctl {
namespace {

class ServiceFactories : public ::testing::Test {
 protected:
  void SetUp() override {
    ferroxtest::trustSandboxPki();
    ferroxtest::signInWith("any-token");
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  // The factory's output and exit status (-1: it returned).
  template <typename Factory>
  std::pair<std::string, int> run(Factory factory) {
    int status = -1;
    const size_t before = world.console.output().size();
    try {
      factory();
    } catch (const ProcessExit& e) {
      status = e.status;
    }
    return {world.console.output().substr(before), status};
  }

  ferroxtest::CommandWorld world;
  CommandContext ctx = world.context();
};

TEST_F(ServiceFactories, UnusableInputsEndTheProcessWithTheFactoryMessage) {
  world.options.peopleAddress = "";
  world.options.address = "";
  world.options.tagsConfigFile = "/nonexistent/tags.yaml";
  struct Case {
    std::function<void()> factory;
    std::string message;
  } cases[] = {
      {[&] { getGroupManager(ctx); }, "Failed to create group manager: no server address given\n"},
      {[&] { getUserManager(ctx); }, "Failed to create user manager: no server address given\n"},
      {[&] { getFerroxClient(ctx); }, "error connecting to remote: no server address given\n"},
      {[&] { getResourceManager(ctx); }, "Failed to create resource manager: "},
  };
  for (const auto& c : cases) {
    auto [out, status] = run(c.factory);
    EXPECT_EQ(status, 1) << c.message;
    EXPECT_TRUE(out.starts_with(c.message)) << out;
  }
}

TEST_F(ServiceFactories, AWrongAddressFailsAtTheFirstCallNotInTheFactory) {
  ferroxsandbox::FerroxapiService gone;
  ASSERT_TRUE(gone.start({}));
  world.options.peopleAddress = world.options.address = gone.address();
  gone.stop();

  auto [out, status] = run([&] {
    auto groups = getGroupManager(ctx);
    auto first = groups->List();
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().message.starts_with("rpc error: code = Unavailable"));
    auto client = getFerroxClient(ctx);
    grpc::ClientContext call;
    EXPECT_FALSE(client->GetRequestMessage(call, {}));
  });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace ferroxctl
