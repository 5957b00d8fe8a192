#include "support/opener.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>

#include "support/clock.hpp"
#include "support/event.hpp"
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

using std::chrono::seconds;

// The real opener with a stand-in "xdg-open" (a shell script body) first on
// PATH. The settle window is 2 s; the test's clock decides when it is over.
class SystemOpenerTest : public ::testing::Test {
 protected:
  Result<void> openWith(const std::string& body, Clock& clock) {
    ferroxtest::spit(dir / "xdg-open", "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
    SystemOpener opener(clock, kWindow);
    auto opened = opener.open("./tmp/report with blank.html");
    setenv("PATH", oldPath.c_str(), 1);
    return opened;
  }
  static constexpr seconds kWindow{2};
  ferroxtest::TempDir dir;
};

// A clock on which the window never ends before the handler does: what the
// handler's end says is then the outcome, however slowly it started.
class PatientClock : public FakeClock {
 public:
  bool waitFor(Event& event, std::chrono::nanoseconds bound) override {
    asked = bound;
    // The limit only ends a test whose handler hangs; no result depends on it.
    return event.waitFor(std::chrono::minutes(2));
  }
  std::chrono::nanoseconds asked{0};
};

// A handler that ends within the window decides the outcome: xdg-open exits
// 3 when no browser is configured, which is no "opened". The handler never
// reads the program's standard input: the answer to the question that
// follows stays there.
TEST_F(SystemOpenerTest, AHandlerThatEndsWithinTheWindowDecidesTheOutcome) {
  const struct {
    const char* name;
    std::string body;
    std::string error;  // "" when it counts as opened
  } cases[] = {
      {"opened", "exit 0", ""},
      {"no browser configured", "echo 'xdg-open: no method available' >&2; exit 3",
       "xdg-open ended with status 3"},
      {"killed", "kill -TERM $$", "xdg-open was ended by signal 15 (Terminated)"},
      {"reads standard input", "if read line; then exit 4; fi; exit 0", ""},
  };
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "y\n", 2), 2);
  close(input[1]);
  const int ownInput = dup(STDIN_FILENO);
  dup2(input[0], STDIN_FILENO);
  close(input[0]);
  for (const auto& c : cases) {
    PatientClock clock;
    auto opened = openWith(c.body, clock);
    EXPECT_EQ(clock.asked, kWindow) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(opened) << c.name << ": " << opened.error().message;
    } else {
      ASSERT_FALSE(opened) << c.name;
      EXPECT_EQ(opened.error().message, c.error) << c.name;
    }
  }
  char left[3] = {};
  const ssize_t n = read(STDIN_FILENO, left, 2);
  dup2(ownInput, STDIN_FILENO);
  close(ownInput);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(left, "y\n") << "a handler took the operator's answer";
}

// A handler still running when the window ends (xdg-open in the foreground
// for as long as the browser runs) counts as opened: open() returns after
// the window, while the handler still waits on a pipe for the test's go; then
// it writes its arguments into another. Both pipes are inherited, so a
// handler that ends in any way closes the second one and the test never
// waits for more than the handler's own steps.
TEST_F(SystemOpenerTest, AHandlerStillRunningAfterTheWindowCountsAsOpened) {
  int go[2], args[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(args), 0);
  FakeClock clock;
  auto opened = openWith(
      fmt::format("read go < /dev/fd/{}\necho \"$@\" > /dev/fd/{}", go[0], args[1]), clock);
  close(go[0]);
  close(args[1]);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(clock.slept, kWindow);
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

TEST_F(SystemOpenerTest, MissingHandlerIsAnError) {
  ferroxtest::TempDir empty;
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", empty.path().c_str(), 1);
  FakeClock clock;
  auto opened = SystemOpener(clock, kWindow).open("./tmp/r.html");
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "Failed to start xdg-open: No such file or directory");
  EXPECT_EQ(clock.slept, seconds(0)) << "nothing started, nothing to wait for";
}

}  // namespace
}  // namespace ferroxctl
