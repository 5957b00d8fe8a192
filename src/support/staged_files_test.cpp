/*
 * Exercises staging and committing on real files in a temporary directory. Inner scopes end the
 * life of each set before the directory is listed, so cleanup by the destructor is part of what is
 * checked. One test commits two files; the other abandons a staged file after a failure.
 */
#include "support/staged_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  // Directory order is unspecified, and the comparisons expect sorted names.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StagedFiles, CommitReplacesEveryFileWithItsMode) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "a.xml", "old a");
  {
    StagedFiles files;
    ASSERT_TRUE(files.stage(dir / "a.xml", "new a", 0644));
    // This target does not exist yet, so the commit has to create as well as replace.
    ASSERT_TRUE(files.stage(dir / "run.sh", "#!/bin/sh\n", 0755));
    EXPECT_EQ(ferroxtest::slurp(dir / "a.xml"), "old a") << "replaced before commit";
    ASSERT_TRUE(files.commit());
  }
  EXPECT_EQ(ferroxtest::slurp(dir / "a.xml"), "new a");
  EXPECT_EQ(ferroxtest::slurp(dir / "run.sh"), "#!/bin/sh\n");
  struct stat st {};
  stat((dir / "run.sh").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // An exact listing also shows that no temporary name remains.
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.xml", "run.sh"}));
}

TEST(StagedFiles, FailureOrNoCommitLeavesOldFilesAndNoTemporaries) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "a.xml", "old a");
  {
    StagedFiles files;
    ASSERT_TRUE(files.stage(dir / "a.xml", "new a", 0644));
    // The parent directory is missing, so no temporary file can be created, while a.xml is already
    // staged.
    auto r = files.stage(dir / "missing/b.xml", "b", 0644);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("missing/b.xml"), std::string::npos) << r.error().message;
  }
  // The set was destroyed without a commit, so the old content stays and the staged copy is gone.
  EXPECT_EQ(ferroxtest::slurp(dir / "a.xml"), "old a");
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.xml"}));
}

}  // namespace
}  // namespace ferroxctl
