#include <gtest/gtest.h>

#include "support/process.hpp"

namespace {

using ferroxtest::requiredEnv;
using ferroxtest::runProcess;

TEST(Version, PrintsNameAndVersionOnly) {
  auto r = runProcess({requiredEnv("FERROXCTL_BIN"), "version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ferroxctl: 0.0.2\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
