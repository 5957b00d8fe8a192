#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
