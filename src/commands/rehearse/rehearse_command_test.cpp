/*
 * Checks the two parts of the rehearsal that need no running sandbox: finding its tools and
 * refusing settings that point elsewhere. The tools are looked for in a temporary tree of stub
 * scripts, which the tests extend step by step to see which place wins or what is reported
 * missing. The address tests start from settings that pass and spoil one field at a time. Error
 * messages are compared in full, because they tell the operator what to correct.
 */
#include "commands/rehearse/rehearse_command.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/settings.hpp"

namespace ferroxctl::rehearse {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own, so that no stub from another test is found.
class SandboxToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sandbox-tools-XXXXXX").string();
    // mkdtemp fills in the X's in place, which is why `dir` is taken from `pattern` only
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Makes a stub that passes for a program. It is never run; only its presence and its execute
  // permission matter.
  void program(const fs::path& p) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its permissions change.
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  fs::path dir;
};

// Installed (bin/ and share/ferroxctl/sandbox), in a build folder of the
// source tree, or where the operator says.
TEST_F(SandboxToolsTest, FindsTheSandboxBesideTheProgram) {
  program(dir / "bin/ferroxctl-sandbox");
  program(dir / "bin/ferrox-sandbox");
  // A sibling of bin/, as in a source tree with a build folder. The lookup goes through
  // "bin/../sandbox", so the expected path also shows that the ".." is resolved.
  program(dir / "sandbox/ctl");
  auto found = findSandboxTools((dir / "bin/ferroxctl").string(), "");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->ctl, (dir / "sandbox/ctl").string());
  EXPECT_EQ(found->program, (dir / "bin/ferroxctl-sandbox").string());
  EXPECT_EQ(found->services, (dir / "bin/ferrox-sandbox").string());

  // Now both usual places have a ctl, and the installed one must win over the one found before.
  program(dir / "share/ferroxctl/sandbox/ctl");
  found = findSandboxTools((dir / "bin/ferroxctl").string(), "");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ctl, (dir / "share/ferroxctl/sandbox/ctl").string()) << "installed first";

  // The folder given must win although both usual places still hold a ctl.
  program(dir / "mine/ctl");
  found = findSandboxTools((dir / "bin/ferroxctl").string(), (dir / "mine").string());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ctl, (dir / "mine/ctl").string());
}

TEST_F(SandboxToolsTest, SaysWhatIsMissingAndWhereItLooked) {
  // Nothing exists yet. The control script is looked for before the two programs, so the error is
  // about it and names both folders in search order.
  auto none = findSandboxTools((dir / "bin/ferroxctl").string(), "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "no sandbox (its ctl) in " + (dir / "share/ferroxctl/sandbox").string() + " or " +
                (dir / "sandbox").string() + ": install it beside ferroxctl or give --sandboxDir");
  // With the script and the services in place, the sandbox's program is the one thing left to
  // report.
  program(dir / "sandbox/ctl");
  program(dir / "bin/ferrox-sandbox");
  auto noProgram = findSandboxTools((dir / "bin/ferroxctl").string(), "");
  ASSERT_FALSE(noProgram);
  EXPECT_EQ(noProgram.error().message, (dir / "bin/ferroxctl-sandbox").string() +
                                           " is missing: it is installed beside ferroxctl");
}

// A sandbox's settings: every service on loopback, on ports of its own.
Settings loopback() {
  // Starting from the built-in settings means that an address added later and not replaced here
  // makes the accepting test fail, once the check covers it.
  Settings s = Settings::builtIn();
  s.peopleAddress = "127.0.0.1:4001";
  s.resourcesAddress = "127.0.0.1:4002";
  s.provisioningAddress = "localhost:4003";
  s.keycloakDomain = "https://127.0.0.1:4004";
  s.updateUrlSchemaAddress = "https://127.0.0.1:4005/url-schema.json";
  s.updateDownloadBaseAddress = "https://127.0.0.1:4005";
  s.adHost = "127.0.0.1";
  s.iamOrigin = "https://[::1]:4006";
  s.kelLdapHost = "127.0.0.1";
  s.mailSubmissionHost = "127.0.0.1";
  return s;
}

// Nothing a rehearsal runs may reach the institution: a setting the sandbox
// left out keeps its built-in, real address.
TEST(RefuseOutsideAddresses, AcceptsOnlyASandboxOnThisMachine) {
  EXPECT_TRUE(refuseOutsideAddresses(loopback()));
  struct Case {
    std::string name;
    // Spoils one field of settings that otherwise pass.
    std::function<void(Settings&)> change;
    std::string error;
  } cases[] = {
      {"the directory left at the institution",
       [](Settings& s) { s.adHost = Settings::builtIn().adHost; },
       "the private sandbox does not serve adHost (it is dc01.ad.kel.example): nothing was run"},
      {"the IAM service elsewhere", [](Settings& s) { s.iamOrigin = "https://10.0.0.1:443"; },
       "the private sandbox does not serve iamOrigin (it is https://10.0.0.1:443): nothing was "
       "run"},
      {"a host that only starts like loopback",
       [](Settings& s) { s.peopleAddress = "127.0.0.1.evil.example:443"; },
       "the private sandbox does not serve peopleAddress (it is 127.0.0.1.evil.example:443): "
       "nothing was run"},
      {"the provisioning service at its built-in local address",
       [](Settings& s) { s.provisioningAddress = Settings::builtIn().provisioningAddress; },
       "the private sandbox does not serve provisioningAddress (it is localhost:9111): nothing "
       "was run"},
      {"mail to the institution's server",
       [](Settings& s) { s.mailSubmissionHost = "smtp.kel.example"; },
       "the private sandbox does not serve mailSubmissionHost (it is smtp.kel.example): nothing "
       "was run"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case: the check names the first bad setting it meets, so one left over
    // from an earlier case could hide the one under test.
    Settings s = loopback();
    c.change(s);
    auto r = refuseOutsideAddresses(s);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
  }
}

}  // namespace
}  // namespace ferroxctl::rehearse
