#include "support/opener.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "testing/process.hpp"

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

namespace ferroxctl {
namespace {

// The real opener, with a stand-in "xdg-open" first on PATH that records its
// arguments once the test lets it go: open() must return while the handler
// is still running.
TEST(SystemOpener, StartsTheHandlerWithoutWaitingForIt) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "xdg-open",
                   "#!/bin/sh\n"
                   "i=0\n"
                   "while [ ! -e \"" +
                       dir.path() +
                       "/go\" ] && [ $i -lt 400 ]; do /bin/sleep 0.05; i=$((i+1)); done\n"
                       "echo \"$@\" > \"" +
                       dir.path() + "/args.tmp\" && /bin/mv \"" + dir.path() + "/args.tmp\" \"" +
                       dir.path() + "/args\"\n");
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
  auto opened = systemOpener().open("./tmp/report with blank.html");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_FALSE(std::filesystem::exists(dir / "args")) << "the handler is still waiting";
  ferroxtest::spit(dir / "go", "");
  for (int i = 0; i < 400 && !std::filesystem::exists(dir / "args"); ++i) usleep(50000);
  EXPECT_EQ(ferroxtest::slurp(dir / "args"), "./tmp/report with blank.html\n");
}

TEST(SystemOpener, MissingHandlerIsAnError) {
  ferroxtest::TempDir empty;
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", empty.path().c_str(), 1);
  auto opened = systemOpener().open("./tmp/r.html");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "Failed to start xdg-open: No such file or directory");
}

}  // namespace
}  // namespace ferroxctl
