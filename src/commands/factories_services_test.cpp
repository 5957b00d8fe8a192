/*
 * Separates two kinds of bad input to the service factories: values that are unusable in
 * themselves end the process at once, while an address where nothing listens passes the factory
 * and fails at the first call. A helper captures standard output and turns a ProcessExit into a
 * status, so both outcomes can be compared as plain values.
 */
#include <gtest/gtest.h>

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "fake/ferroxapi_service.hpp"
#include "manager/group_manager.hpp"
#include "manager/resource_manager.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/exit.hpp"
#include "support/settings.hpp"
#include "testing/grpc_testing.hpp"

namespace ferroxctl {
namespace {

class ServiceFactories : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = options();
    ferroxtest::trustSandboxPki();
    ferroxtest::signInWith("any-token");
  }
  void TearDown() override {
    // Puts back the options copied in SetUp, since the tests overwrite addresses and the tags file
    // name.
    options() = saved;
    setSettings(Settings::builtIn());
  }

  // The factory's output and exit status (-1: it returned).
  template <typename Factory>
  std::pair<std::string, int> run(Factory factory) {
    int status = -1;
    ::testing::internal::CaptureStdout();
    try {
      factory();
    } catch (const ProcessExit& e) {
      status = e.status;
    }
    // Fetched after the try block, so the capture is ended both on a normal return and on a
    // ProcessExit.
    return {::testing::internal::GetCapturedStdout(), status};
  }

  OptionValues saved;
};

TEST_F(ServiceFactories, UnusableInputsEndTheProcessWithTheFactoryMessage) {
  options().peopleAddress = "";
  options().address = "";
  options().tagsConfigFile = "/nonexistent/tags.yaml";
  struct Case {
    std::function<void()> factory;
    std::string message;
  } cases[] = {
      {[] { getGroupManager(); }, "Failed to create group manager: no server address given\n"},
      {[] { getUserManager(); }, "Failed to create user manager: no server address given\n"},
      {[] { getFerroxClient(); }, "error connecting to remote: no server address given\n"},
      {[] { getResourceManager(); }, "Failed to create resource manager: "},
  };
  for (const auto& c : cases) {
    auto [out, status] = run(c.factory);
    EXPECT_EQ(status, 1) << c.message;
    // Only the beginning is compared, which lets the resource manager case leave its error text
    // open.
    EXPECT_TRUE(out.starts_with(c.message)) << out;
  }
}

TEST_F(ServiceFactories, AWrongAddressFailsAtTheFirstCallNotInTheFactory) {
  ferroxsandbox::FerroxapiService gone;
  ASSERT_TRUE(gone.start({}));
  // Starting a service and stopping it again yields a well-formed address with no listener; the
  // address is taken while the service is still up.
  options().peopleAddress = options().address = gone.address();
  gone.stop();

  auto [out, status] = run([] {
    auto groups = getGroupManager();
    auto first = groups->List();
    // A failed assertion returns from this lambda only, which keeps the next line from reading an
    // error that is not there.
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().message.starts_with("rpc error: code = Unavailable"));
    auto client = getFerroxClient();
    grpc::ClientContext ctx;
    EXPECT_FALSE(client->GetRequestMessage(ctx, {}));
  });
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace ferroxctl
