#include "commands/frame_hooks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "client-auth/authenticator.hpp"
#include "client-auth/client.hpp"
#include "client-auth/service_account_client.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"
#include "testing/command_context.hpp"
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
  void SetUp() override { world.options.configDir = dir.path(); }
  std::string file() const { return dir / "config.yaml"; }

  ferroxtest::TempDir dir;
  ferroxtest::CommandWorld world;
  CommandContext ctx = world.context();
};

TEST_F(FrameHooks, StartUpReadsKeysWithoutRegardToCase) {
  spit(file(), "IAMUsername: alice\nadpassword: secret\n");
  ASSERT_TRUE(startUpHook(ctx));
  EXPECT_EQ(world.config.get("iamUsername"), "alice");
  EXPECT_EQ(world.config.get("adPassword"), "secret");
  EXPECT_EQ(world.config.get("smtpUser"), "");
  EXPECT_EQ(world.console.output(), "");
}

TEST_F(FrameHooks, StartUpRemovesTheLeftOversOfKilledWritersOnly) {
  spit(file(), "");
  ferroxtest::TempDir work, temp;
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(work.path());
  const char* oldTmp = std::getenv("TMPDIR");
  setenv("TMPDIR", temp.path().c_str(), 1);
  const std::vector<std::string> stale = {
      work / "tmp/reset-password-output.csv.tmp-a1B2c3",
      work / "tmp/2027-01-03T09:00:00+0000-pre-execution-report.html.tmp-d4E5f6",
      work / "apply-sympa-config.sh.tmp-g7H8i9",
      work / "sympa-output/templates-lists.morna.example.xml.tmp-j0K1l2",
      work / "sympa-output/subscribers-list/a@lists.morna.example-subscribers.tmp-m3N4o5",
  };
  const std::vector<std::string> kept = {
      work / "tmp/reset-password-output.csv",
      work / "notes.tmp-s9T0u1",         // not a name of ours in the working directory
      work / "tmp/held.csv.tmp-v2W3x4",  // a live writer's: locked
      // No writer of ours uses the temporary directory: a start leaves it unread.
      temp / "ferroxctl-ca-p6Q7r8",
      temp / "someone-else-b8C9d0",
  };
  for (const auto& f : stale) ferroxtest::spit(f, "half");
  for (const auto& f : kept) ferroxtest::spit(f, "keep");
  const int held = open(kept[2].c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  auto started = startUpHook(ctx);
  close(held);
  std::filesystem::current_path(old);
  if (oldTmp)
    setenv("TMPDIR", oldTmp, 1);
  else
    unsetenv("TMPDIR");
  ASSERT_TRUE(started) << started.error().message;
  for (const auto& f : stale) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

TEST_F(FrameHooks, ServiceAccountNeedsBothKeysToReplaceTheInteractiveSlot) {
  for (const std::string content :
       {"PeopleServiceAccountUsername: svc-it\npeopleServiceAccountPassword: ''\n",
        "peopleserviceaccountpassword: pw\n", "peopleServiceAccountUsername: svc-it\n", ""}) {
    SCOPED_TRACE(content);
    spit(file(), content);
    ASSERT_TRUE(startUpHook(ctx));
    auto* client = dynamic_cast<clientauth::Client*>(&clientauth::Keycloak());
    ASSERT_NE(client, nullptr);
    // The browser sign-in talks through what the run was handed.
    EXPECT_EQ(&client->io.console, &ctx.console);
    EXPECT_EQ(&client->io.clock, &ctx.clock);
    EXPECT_EQ(&client->io.opener, &ctx.opener);
  }

  spit(file(), "PEOPLESERVICEACCOUNTUSERNAME: svc-it\npeopleServiceAccountPassword: 's3cr: t'\n");
  ASSERT_TRUE(startUpHook(ctx));
  auto* account = dynamic_cast<clientauth::ServiceAccountClient*>(&clientauth::Keycloak());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->Username, "svc-it");
  EXPECT_EQ(account->Password, "s3cr: t");
  EXPECT_EQ(&account->clock, &ctx.clock);
  clientauth::setKeycloak(nullptr);
}

TEST_F(FrameHooks, OnlyASuccessfulCommandWritesTheStoreBack) {
  const std::string original = freshUpdateCheckLine() + "IAMUsername: alice  # comment\n";
  auto ok = [](CommandContext&) -> Result<void> { return {}; };
  auto failing = [](CommandContext&) -> Result<void> { return fail("boom"); };
  auto exiting = [](CommandContext&) -> Result<void> { exitProcess(1); };

  ferroxtest::spit(file(), original);
  auto failed = runWithHooks(failing, ctx);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "boom");
  EXPECT_EQ(slurp(file()), original);

  EXPECT_THROW(runWithHooks(exiting, ctx), ProcessExit);
  EXPECT_EQ(slurp(file()), original);

  ASSERT_TRUE(runWithHooks(ok, ctx));
  EXPECT_NE(slurp(file()), original);
  EXPECT_NE(slurp(file()).find("iamusername: alice\n"), std::string::npos) << slurp(file());
}

// A command that changes nothing leaves a file that already holds the
// written form alone; any other file is replaced, owner-only.
TEST_F(FrameHooks, UnchangedStoreInItsWrittenFormIsNotRewritten) {
  auto ok = [](CommandContext&) -> Result<void> { return {}; };
  auto setsKey = [](CommandContext& c) -> Result<void> {
    c.config.set("iamUsername", "bob");
    return {};
  };
  struct Case {
    const char* what;
    mode_t mode;
    CommandAction action;
    bool replaced;
    bool changed;
  } cases[] = {
      {"same text, owner-only", 0600, ok, false, false},
      {"same text, readable by others", 0644, ok, true, false},
      {"a value changed", 0600, setsKey, true, true},
  };
  for (const auto& c : cases) {
    spit(file(), "iamusername: alice\n");
    ASSERT_TRUE(runWithHooks(ok, ctx)) << c.what;  // now in its written form
    const std::string written = slurp(file());
    ASSERT_EQ(chmod(file().c_str(), c.mode), 0);
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(file().c_str(), &before), 0);

    ASSERT_TRUE(runWithHooks(c.action, ctx)) << c.what;

    ASSERT_EQ(stat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << c.what;
    EXPECT_EQ(after.st_mode & 0777, c.replaced ? 0600u : c.mode) << c.what;
    EXPECT_EQ(slurp(file()) != written, c.changed) << c.what;
    world.config = ConfigStore();
  }
}

// The action reads the keys the start-up hook loaded from the context it is
// handed, and writes to its console.
TEST_F(FrameHooks, ActionReceivesConsoleKeysArgumentsAndPath) {
  spit(file(), "adUsername: alice\n");
  std::vector<std::string> args;
  std::string path, key;
  auto record = [&](CommandContext& c) -> Result<void> {
    args = c.args;
    path = c.path;
    key = c.config.get("adUsername");
    c.console.out() << "hello\n";
    return {};
  };
  CommandContext command = world.context({"morna-dbl-1", "morna-dbl-2"}, "delete-dbl");
  ASSERT_TRUE(runWithHooks(record, command));
  EXPECT_EQ(args, (std::vector<std::string>{"morna-dbl-1", "morna-dbl-2"}));
  EXPECT_EQ(path, "delete-dbl");
  EXPECT_EQ(key, "alice");
  EXPECT_EQ(world.console.output(), "hello\n");
}

TEST_F(FrameHooks, WriteBackFailureIsReported) {
  spit(file(), "");
  ASSERT_TRUE(startUpHook(ctx));
  // The directory vanishes under the writer: a file stands in its place.
  std::filesystem::remove_all(dir.path());
  spit(dir.path(), "");
  auto written = closingHook(ctx);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message.rfind("could not update config: ", 0), 0u)
      << written.error().message;
  EXPECT_EQ(written.error().message.back(), '\n');
  std::filesystem::remove(dir.path());
  std::filesystem::create_directory(dir.path());
}

TEST_F(FrameHooks, WriteBackKeepsASymbolicLinkAndNestedValues) {
  const std::string target = dir / "dotfiles/ferroxctl.yaml";
  spit(target, "SmtpUser: it\nextra:\n  nested: [1, 2]\n");
  std::filesystem::create_symlink(target, file());
  ASSERT_TRUE(startUpHook(ctx));
  EXPECT_EQ(world.config.get("extra"), "");
  ASSERT_TRUE(closingHook(ctx));
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  ConfigStore reread(dir.path());
  ASSERT_TRUE(reread.load());
  EXPECT_EQ(reread.get("smtpuser"), "it");
  EXPECT_NE(slurp(target).find("nested"), std::string::npos) << slurp(target);
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ferroxctl
