#include "support/opener.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

TEST(Opener, PlatformCommands) {
  using V = std::vector<std::string>;
  EXPECT_EQ(openerCommand("./tmp/r.html", false), (V{"xdg-open", "./tmp/r.html"}));
  EXPECT_EQ(openerCommand("./tmp/r.html", true),
            (V{"rundll32", "url.dll,FileProtocolHandler", "./tmp/r.html"}));
  // A path that looks like an option is handed over as a path.
  EXPECT_EQ(openerCommand("--help.html", false), (V{"xdg-open", "./--help.html"}));
}

}  // namespace
}  // namespace ferroxctl
