/*
 * Exercises the folder listing and the record reader on top of it with real files in temporary
 * directories. A one-field record type stands in for the real kinds, and a helper gathers the
 * names handed over, so a test can compare both order and content. Failures are checked for their
 * message and for what was delivered before them.
 */
#include "commands/utils/yaml_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

// The smallest record the reader accepts here: its table ties the member Name to the YAML key
// "name".
struct Entry {
  std::string Name;
  static const fields::Table& Fields() {
    static const fields::Table t{"Entry", {fields::value<&Entry::Name>("Name", "name")}};
    return t;
  }
};

// Returns the names gathered so far even when reading fails, which lets a test see how far it got.
// The message is stored only if `error` is given.
std::vector<std::string> namesIn(const std::string& folder, std::string* error = nullptr) {
  std::vector<std::string> names;
  auto read = readYamlRecordsFolder<Entry>(folder, [&](Entry&& e) { names.push_back(e.Name); });
  if (!read && error) *error = read.error().message;
  return names;
}

TEST(YamlFolder, ReadsTheYamlFilesInNameOrderAndNothingElse) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "b.yaml", "- name: b1\n- name: b2\n");
  ferroxtest::spit(dir / "a.yaml", "- name: a1\n");
  ferroxtest::spit(dir / "B.yaml", "- name: B1\n");  // byte order: capitals first
  ferroxtest::spit(dir / "c.yml", "- name: not read\n");
  ferroxtest::spit(dir / "c.yaml.orig", "- name: not read\n");
  // A directory with a matching name: it must not be listed, and the file inside it must not be
  // found.
  std::filesystem::create_directories(dir / "d.yaml");
  ferroxtest::spit(dir / "d.yaml/e.yaml", "- name: in a sub-directory\n");

  auto files = yamlFilesIn(dir.path());
  ASSERT_TRUE(files) << files.error().message;
  EXPECT_EQ(*files, (std::vector<std::string>{dir / "B.yaml", dir / "a.yaml", dir / "b.yaml"}));
  std::string error;
  EXPECT_EQ(namesIn(dir.path(), &error), (std::vector<std::string>{"B1", "a1", "b1", "b2"}));
  EXPECT_EQ(error, "");

  ferroxtest::TempDir empty;
  // The "?" stands for a failed listing, so an error cannot pass for an empty folder.
  EXPECT_EQ(yamlFilesIn(empty.path()).value_or(std::vector<std::string>{"?"}),
            std::vector<std::string>{});
}

TEST(YamlFolder, AFolderThatDoesNotListOrAFileThatDoesNotDecodeFails) {
  ferroxtest::TempDir dir;
  auto missing = yamlFilesIn(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + (dir / "missing") + ": No such file or directory");
  ferroxtest::spit(dir / "plain", "");
  auto notAFolder = yamlFilesIn(dir / "plain");
  ASSERT_FALSE(notAFolder);
  EXPECT_EQ(notAFolder.error().message, "open " + (dir / "plain") + ": Not a directory");

  ferroxtest::spit(dir / "a.yaml", "- name: a1\n");
  // An unclosed list, so decoding fails in the middle file of three.
  ferroxtest::spit(dir / "b.yaml", "- name: [\n");
  ferroxtest::spit(dir / "c.yaml", "- name: c1\n");
  std::string error;
  EXPECT_EQ(namesIn(dir.path(), &error), std::vector<std::string>{"a1"})
      << "the files before the broken one are handed over, the ones after it are not read";
  EXPECT_NE(error.find(dir / "b.yaml"), std::string::npos) << error;
}

}  // namespace
}  // namespace ferroxctl
