// The manual page the build writes beside the program, read as man and groff
// read it, and installed by the install target.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/command_tree.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::requiredEnv;

std::string manPagePath() {
  return (std::filesystem::path(requiredEnv("FERROXCTL_BIN")).parent_path() / "ferroxctl.1")
      .string();
}

// groff finds nothing to warn about (-ww: all warnings).
TEST(ManPage, GroffReadsItWithoutAWarning) {
  auto r = ferroxtest::runProcess({"/usr/bin/groff", "-man", "-z", "-ww", manPagePath()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Every command has its section with its usage line, and every example of
// the help stands in it as the operator types it.
TEST(ManPage, ManShowsEveryCommandAndExample) {
  ferroxtest::ProcessOptions o;
  o.env = {{"MANWIDTH", "250"}, {"MANPAGER", "cat"}, {"LC_ALL", "C"}};
  auto r = ferroxtest::runProcess({"/usr/bin/man", "-l", manPagePath()}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ferroxctl - keep MORNA's accounts"), std::string::npos) << r.out;
  for (const auto& command : ferroxctl::commandTable()) {
    if (command.path.empty() || command.hidden) continue;
    SCOPED_TRACE(std::string(command.path));
    EXPECT_NE(r.out.find("ferroxctl " +
                         std::string(command.usage.empty() ? command.path : command.usage)),
              std::string::npos);
    for (auto example : command.examples())
      EXPECT_NE(r.out.find(std::string(example)), std::string::npos) << example;
  }
  EXPECT_NE(r.out.find("-f, --fileName folder"), std::string::npos);
  EXPECT_NE(r.out.find("~/.config/morna/ferroxctl/config.yaml"), std::string::npos);
}

// The install target puts the program and its page where man finds them.
TEST(ManPage, InstallTargetInstallsProgramAndPage) {
  ferroxtest::TempDir prefix;
  const auto build = std::filesystem::path(requiredEnv("FERROXCTL_BIN")).parent_path();
  auto r = ferroxtest::runProcess({"/usr/bin/cmake", "--install", build.string(), "--prefix",
                                   prefix.path(), "--component", "ferroxctl"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::exists(prefix / "bin/ferroxctl"));
  EXPECT_TRUE(std::filesystem::exists(prefix / "share/man/man1/ferroxctl.1"));
}

}  // namespace
