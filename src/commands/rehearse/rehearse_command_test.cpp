#include "commands/rehearse/rehearse_command.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace ferroxctl::rehearse {
namespace {

namespace fs = std::filesystem;

class SandboxToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sandbox-tools-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  void program(const fs::path& p) {
    fs::create_directories(p.parent_path());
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
  program(dir / "sandbox/ctl");
  auto found = findSandboxTools((dir / "bin/ferroxctl").string(), "");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->ctl, (dir / "sandbox/ctl").string());
  EXPECT_EQ(found->program, (dir / "bin/ferroxctl-sandbox").string());
  EXPECT_EQ(found->services, (dir / "bin/ferrox-sandbox").string());

  program(dir / "share/ferroxctl/sandbox/ctl");
  found = findSandboxTools((dir / "bin/ferroxctl").string(), "");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ctl, (dir / "share/ferroxctl/sandbox/ctl").string()) << "installed first";

  program(dir / "mine/ctl");
  found = findSandboxTools((dir / "bin/ferroxctl").string(), (dir / "mine").string());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ctl, (dir / "mine/ctl").string());
}

TEST_F(SandboxToolsTest, SaysWhatIsMissingAndWhereItLooked) {
  auto none = findSandboxTools((dir / "bin/ferroxctl").string(), "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "no sandbox (its ctl) in " + (dir / "share/ferroxctl/sandbox").string() + " or " +
                (dir / "sandbox").string() + ": install it beside ferroxctl or give --sandboxDir");
  program(dir / "sandbox/ctl");
  program(dir / "bin/ferrox-sandbox");
  auto noProgram = findSandboxTools((dir / "bin/ferroxctl").string(), "");
  ASSERT_FALSE(noProgram);
  EXPECT_EQ(noProgram.error().message, (dir / "bin/ferroxctl-sandbox").string() +
                                           " is missing: it is installed beside ferroxctl");
}

}  // namespace
}  // namespace ferroxctl::rehearse
