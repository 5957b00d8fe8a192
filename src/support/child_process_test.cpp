/*
 * Runs real /bin/sh commands through runChildProcess and checks what they leave behind: the
 * status, the output files and their permissions. The fixture gives each test a temporary folder
 * of its own and removes it with its contents afterwards. What the child printed is read back from
 * files there.
 */
#include "support/child_process.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ferroxctl {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty text.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "child-process-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` is the folder's real path only after this
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The child gets its folder, its environment without what is taken out, no
// input, and writes where it is told.
TEST_F(ChildProcessTest, RunsInItsFolderWithItsEnvironmentAndOutputFiles) {
  ::setenv("CHILD_PROCESS_TEST_GONE", "mine", 1);
  ::setenv("CHILD_PROCESS_TEST_KEPT", "kept", 1);
  // `cat` ends at once because its input is /dev/null; with ours it could wait forever. The
  // ":-none" makes the removed variable visible in the output.
  auto status =
      runChildProcess({{"/bin/sh", "-c",
                        "pwd; echo \"$CHILD_PROCESS_TEST_SET/${CHILD_PROCESS_TEST_GONE:-none}/"
                        "$CHILD_PROCESS_TEST_KEPT\"; cat; echo oops >&2; exit 3"},
                       dir.string(),
                       {{"CHILD_PROCESS_TEST_SET", "set"}},
                       {"CHILD_PROCESS_TEST_GONE"},
                       (dir / "out").string(),
                       (dir / "err").string()});
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(*status, 3);
  // The temporary folder may be reached through a symbolic link, while the child's pwd prints the
  // resolved path.
  EXPECT_EQ(slurp(dir / "out"), fs::canonical(dir).string() + "\nset/none/kept\n");
  EXPECT_EQ(slurp(dir / "err"), "oops\n");
  EXPECT_EQ(fs::status(dir / "out").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Both streams into one file, appended to what is there.
  status = runChildProcess(
      {{"/bin/sh", "-c", "echo a; echo b >&2"}, "", {}, {}, (dir / "out").string()});
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(slurp(dir / "out"), fs::canonical(dir).string() + "\nset/none/kept\na\nb\n");
}

TEST_F(ChildProcessTest, SaysHowItEndedOrThatItCouldNotStart) {
  // $$ is the shell's own process id, so the shell is ended by SIGTERM. That still counts as a
  // run, with the signal in the result.
  auto killed = runChildProcess({{"/bin/sh", "-c", "kill -TERM $$"}, "", {}, {}, ""});
  ASSERT_TRUE(killed);
  EXPECT_EQ(*killed, 128 + 15);
  // The test's folder is fresh, so nothing by this name can be in it.
  auto missing = runChildProcess({{(dir / "no-such-program").string()}, "", {}, {}, ""});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("could not start"), std::string::npos);
  // An empty argv is refused before any process is started.
  EXPECT_FALSE(runChildProcess({}));
}

}  // namespace
}  // namespace ferroxctl
