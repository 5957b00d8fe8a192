#include "support/config_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

using ferroxtest::slurp;
using ferroxtest::spit;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ConfigStoreTest : public ::testing::Test {
 protected:
  std::string file() const { return dir / "config.yaml"; }
  ferroxtest::TempDir dir;
  ConfigStore store{dir.path()};
};

// Values come back byte for byte after a write-back, whatever their form.
TEST_F(ConfigStoreTest, WritesValuesBackByteForByte) {
  spit(file(),
       "IAMPassword: \"p\\u00e4ss w:rd #1\"\n"
       "adPassword: 's3cr''et'\n"
       "code: 007\n"
       "hex: 0x1F\n"
       "empty: ''\n"
       "spaced: '  lead and trail  '\n"
       "multi: |\n  two\n  lines\n"
       "nested:\n  - kept: as it was\n");
  ASSERT_TRUE(store.load());
  ASSERT_TRUE(store.writeBack());
  ConfigStore again(dir.path());
  ASSERT_TRUE(again.load());
  for (auto [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"iampassword", "p\xc3\xa4ss w:rd #1"},
           {"adpassword", "s3cr'et"},
           {"code", "007"},
           {"hex", "0x1F"},
           {"empty", ""},
           {"spaced", "  lead and trail  "},
           {"multi", "two\nlines\n"}}) {
    EXPECT_EQ(store.get(key), value) << key;
    EXPECT_EQ(again.get(key), value) << key;
  }
  EXPECT_THAT(slurp(file()), HasSubstr("kept: as it was"));
}

// A value the file cannot carry unchanged is refused, and the file left alone.
TEST_F(ConfigStoreTest, RefusesWhatCouldNotBeWrittenBackUnchanged) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"iamUsername: alice\nadPassword: \"secr\xff"
       "et\"\n",
       "While parsing config: " + file() + ": line 2, column 18: not UTF-8"},
      {"adPassword: p\xc3\n", "While parsing config: " + file() + ": line 1, column 14: not UTF-8"},
      {"a: \xed\xa0\x80\n", "While parsing config: " + file() + ": line 1, column 4: not UTF-8"},
      // The parser took a NUL for a change of encoding and wrote back a broken byte.
      {std::string(":\n\0NSt6locale5t", 15),
       "While parsing config: " + file() + ": holds a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    spit(file(), c.text);
    auto r = store.load();
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message, StartsWith(c.message));
    EXPECT_EQ(slurp(file()), c.text);
  }
}

// Only a regular file of sensible size is read: a FIFO or a link to a device
// would hang the program or fill its memory.
TEST_F(ConfigStoreTest, ReadsOnlyARegularFileOfSensibleSize) {
  ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
  auto fifo = store.load();
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message, "read " + file() + ": not a regular file");

  std::filesystem::remove(file());
  std::filesystem::create_symlink("/dev/zero", file());
  auto zero = store.load();
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message, "read " + file() + ": not a regular file");

  std::filesystem::remove(file());
  spit(file(), "key: " + std::string(2 << 20, 'x') + "\n");
  auto big = store.load();
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "read " + file() + ": larger than 1048576 bytes");

  // A link to a regular file is followed, and written through.
  std::filesystem::remove(file());
  spit(dir / "kept-elsewhere.yaml", "iamUsername: alice\n");
  std::filesystem::create_symlink(dir / "kept-elsewhere.yaml", file());
  ASSERT_TRUE(store.load());
  store.set("iamUsername", "bob");
  ASSERT_TRUE(store.writeBack());
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  EXPECT_EQ(slurp(dir / "kept-elsewhere.yaml"), "iamusername: bob\n");
}

// What a write-back killed half-way left (it holds passwords) is gone at the
// next load; a temporary file a live writer holds is not touched.
TEST_F(ConfigStoreTest, RemovesLeftOversOfAKilledWriteBack) {
  spit(file(), "iamUsername: alice\n");
  spit(file() + ".tmp-AbC123", "adPassword: secret\n");
  spit(dir / "config.yaml.tmp-notours", "x");
  spit(dir / "other.tmp-AbC123", "x");
  ASSERT_TRUE(store.load());
  EXPECT_FALSE(std::filesystem::exists(file() + ".tmp-AbC123"));
  EXPECT_TRUE(std::filesystem::exists(dir / "config.yaml.tmp-notours"));
  EXPECT_TRUE(std::filesystem::exists(dir / "other.tmp-AbC123"));
}

// A second load (the update check's, at every start) gives the file's values
// whatever happened in between: keys set in the store meanwhile go back to
// the file's, a changed file is read anew, a broken one fails.
TEST_F(ConfigStoreTest, LoadingAgainGivesTheFilesValues) {
  struct Case {
    const char* what;
    std::function<void(ConfigStore&)> between;
    bool loads;
    std::string iamUsername, smtpUser;
  } cases[] = {
      {"nothing changed", [](ConfigStore&) {}, true, "alice", ""},
      {"a key set in the store", [](ConfigStore& s) { s.set("iamUsername", "bob"); }, true, "alice",
       ""},
      {"a key set, then the file written back",
       [](ConfigStore& s) {
         s.set("smtpUser", "mailer");
         ASSERT_TRUE(s.writeBack());
       },
       true, "alice", "mailer"},
      {"the file replaced", [this](ConfigStore&) { spit(file(), "iamusername: carol\n"); }, true,
       "carol", ""},
      {"the file broken", [this](ConfigStore&) { spit(file(), "iamusername: [\n"); }, false, "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spit(file(), "IAMUsername: alice\n");
    ConfigStore s(dir.path());
    ASSERT_TRUE(s.load());
    c.between(s);
    auto again = s.load();
    ASSERT_EQ(again.has_value(), c.loads);
    if (!c.loads) continue;
    EXPECT_EQ(s.get("iamUsername"), c.iamUsername);
    EXPECT_EQ(s.get("smtpUser"), c.smtpUser);
  }
}

}  // namespace
}  // namespace ferroxctl
