/*
 * Runs the hooks against a temporary configuration folder and checks what is read, which sign-in
 * is chosen and when the file is written back. The fixture points the options at that folder and
 * resets options and store after each test, as both outlive a single test. The tests write
 * config.yaml where they need one, call the hooks directly or through runWithHooks, and then
 * inspect store, console or file.
 */
#include "commands/frame_hooks.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "client-auth/authenticator.hpp"
#include "client-auth/client.hpp"
#include "client-auth/service_account_client.hpp"
#include "commands/options.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"
#include "testing/process.hpp"

namespace ferroxctl {
namespace {

using ferroxtest::freshUpdateCheckLine;
using ferroxtest::slurp;

// Every file carries a fresh update-check time, so the start-up hook's
// daily check stays quiet and never looks for an update server.
void spit(const std::string& path, const std::string& content) {
  ferroxtest::spit(path, freshUpdateCheckLine() + content);
}

class FrameHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    options() = OptionValues::defaults();
    options().configDir = dir.path();
  }
  void TearDown() override {
    options() = OptionValues::defaults();
    configStore() = ConfigStore();
  }
  std::string file() const { return dir / "config.yaml"; }

  ferroxtest::TempDir dir;
  StringConsole console;
};

TEST_F(FrameHooks, StartUpReadsKeysWithoutRegardToCase) {
  spit(file(), "IAMUsername: alice\nadpassword: secret\n");
  ASSERT_TRUE(startUpHook(console));
  EXPECT_EQ(configStore().get("iamUsername"), "alice");
  EXPECT_EQ(configStore().get("adPassword"), "secret");
  // A key missing from the file reads as an empty string, not as an error.
  EXPECT_EQ(configStore().get("smtpUser"), "");
  // No output also shows that the update check stayed quiet, thanks to the fresh check time in the
  // file.
  EXPECT_EQ(console.output(), "");
}

TEST_F(FrameHooks, ServiceAccountNeedsBothKeysToReplaceTheInteractiveSlot) {
  // The incomplete cases are a user name with an empty password, a password alone, a user name
  // alone and neither key.
  for (const std::string content :
       {"PeopleServiceAccountUsername: svc-it\npeopleServiceAccountPassword: ''\n",
        "peopleserviceaccountpassword: pw\n", "peopleServiceAccountUsername: svc-it\n", ""}) {
    SCOPED_TRACE(content);
    spit(file(), content);
    ASSERT_TRUE(startUpHook(console));
    // A pointer cast gives null for another type, so this fails if a service account has taken the
    // slot.
    EXPECT_NE(dynamic_cast<clientauth::Client*>(&clientauth::Keycloak()), nullptr);
  }

  // The quotes are needed: in an unquoted YAML value, the colon followed by a blank would be read
  // as a key separator.
  spit(file(), "PEOPLESERVICEACCOUNTUSERNAME: svc-it\npeopleServiceAccountPassword: 's3cr: t'\n");
  ASSERT_TRUE(startUpHook(console));
  auto* account = dynamic_cast<clientauth::ServiceAccountClient*>(&clientauth::Keycloak());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->Username, "svc-it");
  EXPECT_EQ(account->Password, "s3cr: t");
  // The fixture does not reset the sign-in slot, so the built-in client is put back here for later
  // tests.
  clientauth::setKeycloak(std::make_unique<clientauth::Client>(clientauth::BuiltInClient()));
}

TEST_F(FrameHooks, OnlyASuccessfulCommandWritesTheStoreBack) {
  // The capitals in the key and the trailing comment make a rewrite visible, since the store
  // writes the key in lower case and without the comment.
  const std::string original = freshUpdateCheckLine() + "IAMUsername: alice  # comment\n";
  auto ok = [](CommandContext&) -> Result<void> { return {}; };
  auto failing = [](CommandContext&) -> Result<void> { return fail("boom"); };
  auto exiting = [](CommandContext&) -> Result<void> { exitProcess(1); };

  // Written with the library helper, because the text already contains the check line that the
  // local spit would add a second time.
  ferroxtest::spit(file(), original);
  auto failed = runWithHooks("sync dbl", failing, {}, console);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "boom");
  EXPECT_EQ(slurp(file()), original);

  EXPECT_THROW(runWithHooks("sync dbl", exiting, {}, console), ProcessExit);
  EXPECT_EQ(slurp(file()), original);

  // Comes last, as it changes the file that the two runs above are compared with.
  ASSERT_TRUE(runWithHooks("version", ok, {}, console));
  EXPECT_NE(slurp(file()), original);
  EXPECT_NE(slurp(file()).find("iamusername: alice\n"), std::string::npos) << slurp(file());
}

TEST_F(FrameHooks, ActionReceivesConsoleArgumentsAndPath) {
  spit(file(), "");
  // Copies are kept outside the action because the context exists only inside runWithHooks.
  std::vector<std::string> args;
  std::string path;
  auto record = [&](CommandContext& c) -> Result<void> {
    args = c.args;
    path = c.path;
    c.console.out() << "hello\n";
    return {};
  };
  ASSERT_TRUE(runWithHooks("delete-dbl", record, {"morna-dbl-1", "morna-dbl-2"}, console));
  EXPECT_EQ(args, (std::vector<std::string>{"morna-dbl-1", "morna-dbl-2"}));
  EXPECT_EQ(path, "delete-dbl");
  EXPECT_EQ(console.output(), "hello\n");
}

TEST_F(FrameHooks, WriteBackFailureIsReported) {
  spit(file(), "");
  ASSERT_TRUE(startUpHook(console));
  // The directory vanishes under the writer: a file stands in its place.
  std::filesystem::remove_all(dir.path());
  // The content does not matter. With a regular file in place of the folder, config.yaml cannot be
  // created beneath it.
  spit(dir.path(), "");
  auto written = closingHook();
  ASSERT_FALSE(written);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(written.error().message.rfind("could not update config: ", 0), 0u)
      << written.error().message;
  EXPECT_EQ(written.error().message.back(), '\n');
  // Restores a directory at the path that the fixture's TempDir still refers to.
  std::filesystem::remove(dir.path());
  std::filesystem::create_directory(dir.path());
}

TEST_F(FrameHooks, WriteBackKeepsASymbolicLinkAndNestedValues) {
  const std::string target = dir / "dotfiles/ferroxctl.yaml";
  spit(target, "SmtpUser: it\nextra:\n  nested: [1, 2]\n");
  std::filesystem::create_symlink(target, file());
  ASSERT_TRUE(startUpHook(console));
  // A nested value reads as empty text, yet it has to survive the write-back, which the search for
  // "nested" below confirms.
  EXPECT_EQ(configStore().get("extra"), "");
  ASSERT_TRUE(closingHook());
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  // A second store reads from disk, so the check does not rest on values still held in memory.
  ConfigStore reread(dir.path());
  ASSERT_TRUE(reread.load());
  EXPECT_EQ(reread.get("smtpuser"), "it");
  EXPECT_NE(slurp(target).find("nested"), std::string::npos) << slurp(target);
  struct stat st {};
  // stat follows symbolic links, so the mode checked is that of the target. The mask removes the
  // file type bits, leaving read and write for the owner alone.
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ferroxctl
