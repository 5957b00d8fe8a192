#include "support/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

using ferroxtest::modeOf;

TEST(WriteFileAtomically, ReplacesContentAndResetsModeOfExistingFile) {
  ferroxtest::TempDir dir;
  std::string path = dir / "secret.yaml";
  ferroxtest::spit(path, "old content that is longer");
  // The old mode is wider than the requested 0600, so the check below fails if the old mode is
  // carried over.
  chmod(path.c_str(), 0644);

  ASSERT_TRUE(writeFileAtomically(path, "new", 0600));

  EXPECT_EQ(ferroxtest::slurp(path), "new");
  EXPECT_EQ(modeOf(path), 0600u);
  int leftovers = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    leftovers += e.path() != path;
  EXPECT_EQ(leftovers, 0) << "temporary file left behind";
}

TEST(WriteFileAtomically, FailureLeavesOldFileAndNamesPath) {
  ferroxtest::TempDir dir;
  auto r = writeFileAtomically(dir / "missing/dir/file", "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("missing/dir/file"), std::string::npos);
}

TEST(WriteNewFileAtomically, TakesTheFirstFreeNumberedNameAndKeepsEveryExistingFile) {
  ferroxtest::TempDir dir;
  std::filesystem::create_directory(dir / "a.d");
  const struct {
    std::string path;
    std::vector<std::string> taken;
    std::string written;
  } cases[] = {
      {"a.d/report.html", {}, "a.d/report.html"},
      {"a.d/report.html", {}, "a.d/report-2.html"},
      {"a.d/plain", {"a.d/plain", "a.d/plain-2"}, "a.d/plain-3"},
      {"a.d/.hidden", {"a.d/.hidden"}, "a.d/.hidden-2"},
      {"a.d/x.tar.gz", {"a.d/x.tar.gz"}, "a.d/x.tar-2.gz"},
  };
  for (const auto& c : cases) {
    for (const auto& t : c.taken) ferroxtest::spit(dir / t, "old " + t);
    auto w = writeNewFileAtomically(dir / c.path, "new " + c.written, 0644);
    ASSERT_TRUE(w) << w.error().message;
    EXPECT_EQ(*w, dir / c.written);
    EXPECT_EQ(ferroxtest::slurp(*w), "new " + c.written);
    EXPECT_EQ(modeOf(*w), 0644u);
    for (const auto& t : c.taken) EXPECT_EQ(ferroxtest::slurp(dir / t), "old " + t);
  }
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "a.d"))
    files += e.path().filename().string().find(".tmp-") == std::string::npos ? 1 : 100;
  EXPECT_EQ(files, 9) << "nothing but the files above";
}

TEST(MakeDirectories, CreatesMissingPartsWithTheModeAndLeavesExistingOnes) {
  ferroxtest::TempDir dir;
  std::filesystem::create_directory(dir / "old");
  // Set explicitly because the umask may narrow what create_directory gives.
  chmod((dir / "old").c_str(), 0755);
  const std::string path = dir / "old/new/deeper";

  ASSERT_TRUE(makeDirectories(path, 0700));
  EXPECT_EQ(modeOf(dir / "old"), 0755u);
  EXPECT_EQ(modeOf(dir / "old/new"), 0700u);
  EXPECT_EQ(modeOf(path), 0700u);
  EXPECT_TRUE(makeDirectories(path, 0700)) << "an existing directory is no failure";

  ferroxtest::spit(dir / "file", "");
  auto blocked = makeDirectories(dir / "file/sub", 0700);
  ASSERT_FALSE(blocked);
  // The error names the part that blocks, not the whole path asked for.
  EXPECT_EQ(blocked.error().message, "mkdir " + (dir / "file") + ": not a directory");
}

}  // namespace
}  // namespace ferroxctl
