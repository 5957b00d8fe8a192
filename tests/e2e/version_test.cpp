#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "cliupdater/updater/check_time.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::requiredEnv;
using ferroxtest::runProcess;

// The product program itself (not the sandbox build), in a home of its own.
TEST(Version, PrintsNameAndVersionOnly) {
  ferroxtest::TempDir home;
  // The day's update check is done: the product would look up its real tools server.
  ferroxtest::spit(home / ".config/morna/ferroxctl/config.yaml",
                   "last_update_check: '" +
                       ferroxctl::updater::FormatCheckTime(std::chrono::system_clock::now()) +
                       "'\n");
  ferroxtest::ProcessOptions o;
  o.env = {{"HOME", home.path()}};
  auto r = runProcess({requiredEnv("FERROXCTL_BIN"), "version"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ferroxctl: 0.0.2\n");
  EXPECT_EQ(r.err, "");
}

// --version and -V, on any command, print what `version` prints and where the
// build comes from, and run no start-up hook (no configuration, no update check).
TEST(Version, OptionAddsCommitAndBuildDate) {
  ferroxtest::TempDir home;
  ferroxtest::ProcessOptions o;
  o.env = {{"HOME", home.path()}};
  const std::regex shape(
      "ferroxctl: 0\\.0\\.2\n"
      "commit: ([0-9a-f]{12}|unknown)\n"
      "built: 20[0-9]{2}-[01][0-9]-[0-3][0-9]\n");
  std::string first;
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--version"}, {"-V"}, {"sync", "dbl", "--version"}, {"get", "-V"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    std::vector<std::string> line{requiredEnv("FERROXCTL_BIN")};
    line.insert(line.end(), words.begin(), words.end());
    auto r = runProcess(line, o);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, shape)) << r.out;
    EXPECT_EQ(r.err, "");
    if (first.empty()) first = r.out;
    EXPECT_EQ(r.out, first);
  }
  EXPECT_FALSE(std::filesystem::exists(home / ".config"));
}

// Linked with the C++ runtime from its archives, a program must load no
// shared C++ object at all: one more (a shared C++ library, or the shared
// runtime it needs) would put two runtimes into one process.
TEST(Version, TheProgramsLoadNoSharedCxxRuntime) {
#ifndef FERROXCTL_STATIC_RUNTIME
  GTEST_SKIP() << "this build links the shared C++ runtime";
#endif
  for (const char* program : {"FERROXCTL_BIN", "FERROXCTL_SANDBOX_BIN"}) {
    auto r = runProcess({"/usr/bin/ldd", requiredEnv(program)});
    ASSERT_EQ(r.status, 0) << program << ": " << r.err;
    EXPECT_NE(r.out.find("libc.so.6"), std::string::npos) << r.out;
    // A shared C++ library would bring the shared runtime into the closure.
    for (const char* runtime : {"libstdc++", "libgcc_s"})
      EXPECT_EQ(r.out.find(runtime), std::string::npos) << program << " loads " << runtime;
  }
}

}  // namespace
