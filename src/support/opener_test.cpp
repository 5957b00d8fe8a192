#include "support/opener.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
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

// The real opener, with a stand-in "xdg-open" first on PATH that waits on a
// pipe for the test's go and then writes its arguments into another: open()
// must return while the handler is still waiting. Both pipes are inherited,
// so a handler that ends in any way closes the second one and the test never
// waits for more than the handler's own steps.
TEST(SystemOpener, StartsTheHandlerWithoutWaitingForIt) {
  int go[2], args[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(args), 0);
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "xdg-open", fmt::format("#!/bin/sh\n"
                                                 "read go < /dev/fd/{}\n"
                                                 "echo \"$@\" > /dev/fd/{}\n",
                                                 go[0], args[1]));
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
  auto opened = systemOpener().open("./tmp/report with blank.html");
  setenv("PATH", oldPath.c_str(), 1);
  close(go[0]);
  close(args[1]);
  ASSERT_TRUE(opened) << opened.error().message;
  pollfd written{args[0], POLLIN, 0};
  EXPECT_EQ(poll(&written, 1, 0), 0) << "the handler is still waiting";
  ASSERT_EQ(write(go[1], "go\n", 3), 3);
  close(go[1]);
  std::string answer;
  char buf[256];
  for (ssize_t n; (n = read(args[0], buf, sizeof buf)) > 0;) answer.append(buf, n);
  close(args[0]);
  EXPECT_EQ(answer, "./tmp/report with blank.html\n");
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
