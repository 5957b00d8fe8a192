#include <gtest/gtest.h>

#include "support/process.hpp"

namespace {

using ferroxtest::requiredEnv;
using ferroxtest::runProcess;

// The product program itself (not the sandbox build), in a home of its own.
TEST(Version, PrintsNameAndVersionOnly) {
  ferroxtest::TempDir home;
  ferroxtest::spit(home / ".config/morna/ferroxctl/config.yaml",
                   ferroxtest::freshUpdateCheckLine());
  ferroxtest::ProcessOptions o;
  o.env = {{"HOME", home.path()}};
  auto r = runProcess({requiredEnv("FERROXCTL_BIN"), "version"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ferroxctl: 0.0.2\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
