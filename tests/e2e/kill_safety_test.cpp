// Every file the tool writes survives a kill at any step of its writing: the
// writer is killed (strace injects SIGKILL) at the first, second, ... call of
// each system call that changes the file, and afterwards the file is the old
// one or the new one, whole, never missing, short or wider in mode; the next
// run removes what the killed writer left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>

#include "cliupdater/updater/check_time.hpp"
#include "cliupdater/updater/checksum.hpp"
#include "fake/tools_service.hpp"
#include "testing/process.hpp"

namespace {

namespace fs = std::filesystem;
using ferroxtest::modeOf;
using ferroxtest::requiredEnv;
using ferroxtest::slurp;
using ferroxtest::spit;

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The system calls by which a writer changes what is on disk.
const std::vector<std::string> kFileCalls = {"write",  "fsync",     "fdatasync", "fchmod",
                                             "rename", "renameat2", "link",      "linkat",
                                             "unlink", "unlinkat"};

// Runs `argv` killed at the `when`th call of `syscall`; false when the program
// finished first (it makes fewer such calls).
bool killedAt(const std::vector<std::string>& argv, const std::string& syscall, int when,
              const ferroxtest::ProcessOptions& options) {
  std::vector<std::string> traced = {
      "/usr/bin/strace",
      "-f",
      "-qq",
      "-o",
      "/dev/null",
      "-e",
      "trace=" + syscall,
      "-e",
      "inject=" + syscall + ":signal=SIGKILL:when=" + std::to_string(when),
      "--"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  auto r = ferroxtest::runProcess(traced, options);
  if (r.status == 128 + SIGKILL) return true;
  EXPECT_EQ(r.status, 0) << syscall << " " << when << ": " << r.out << r.err;
  return false;
}

// Kills the writer at every call of every kind in turn (up to `most` of one
// kind), checking the files after each kill.
void killAtEveryStep(const std::function<void()>& arrange, const std::vector<std::string>& argv,
                     const ferroxtest::ProcessOptions& options,
                     const std::function<void(const std::string& step)>& check, int most = 40) {
  int kills = 0;
  for (const auto& call : kFileCalls) {
    for (int when = 1; when <= most; ++when) {
      const std::string step = call + "#" + std::to_string(when);
      SCOPED_TRACE(step);
      arrange();
      if (!killedAt(argv, call, when, options)) break;
      ++kills;
      check(step);
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(kills, 3);
}

TEST(KillSafety, ConfigurationIsOldOrNewAfterAKillAtAnyStep) {
  ferroxtest::TempDir dir;
  const std::string file = dir / "config.yaml";
  const std::string old = "IAMUsername: alice\nadPassword: 'old secret'\n";
  const std::vector<std::string> argv = {requiredEnv("FERROXCTL_FILE_WRITER"), "config", dir.path(),
                                         "adPassword", "new secret"};
  spit(file, old);
  chmod(file.c_str(), 0600);
  ASSERT_EQ(ferroxtest::runProcess(argv).status, 0);
  const std::string written = slurp(file);
  ASSERT_NE(written, old);

  killAtEveryStep(
      [&] {
        spit(file, old);
        chmod(file.c_str(), 0600);
      },
      argv, {},
      [&](const std::string&) {
        const std::string now = slurp(file);
        EXPECT_TRUE(now == old || now == written) << now;
        EXPECT_EQ(modeOf(file), 0600u);
        // The next run takes the file as it is and clears what the killed one left.
        auto next = ferroxtest::runProcess(argv);
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_EQ(slurp(file), written);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"config.yaml"});
      });
}

TEST(KillSafety, TokenCacheEntryIsOldOrNewAfterAKillAtAnyStep) {
  ferroxtest::TempDir home;
  const std::string cacheDir = home / ".config/morna/cli-auth";
  const std::string entry = cacheDir + "/4242";
  ferroxtest::ProcessOptions options;
  options.env = {{"HOME", home.path()}};
  const std::string writer = requiredEnv("FERROXCTL_FILE_WRITER");
  ASSERT_EQ(ferroxtest::runProcess({writer, "token-cache", "4242", "old-token"}, options).status,
            0);
  const std::string old = slurp(entry);
  ASSERT_EQ(ferroxtest::runProcess({writer, "token-cache", "4242", "new-token"}, options).status,
            0);
  const std::string written = slurp(entry);
  ASSERT_NE(old, written);

  killAtEveryStep(
      [&] { spit(entry, old); }, {writer, "token-cache", "4242", "new-token"}, options,
      [&](const std::string&) {
        const std::string now = slurp(entry);
        EXPECT_TRUE(now == old || now == written) << now;
        EXPECT_EQ(modeOf(entry), 0600u);
        auto next = ferroxtest::runProcess({writer, "token-cache", "4242", "new-token"}, options);
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(namesIn(cacheDir), std::vector<std::string>{"4242"});
      });
}

// Kills `argv` at every step of its rewriting `file` (owner-only, holding
// passwords) from `old` to `written`: after each kill the file is one of the
// two with its mode, and the next run writes it and leaves nothing else
// beside it.
void killWhileAPasswordFileIsRewritten(const std::string& file, const std::string& old,
                                       const std::string& written,
                                       const std::vector<std::string>& argv,
                                       const ferroxtest::ProcessOptions& options) {
  killAtEveryStep(
      [&] {
        spit(file, old);
        chmod(file.c_str(), 0600);
      },
      argv, options,
      [&](const std::string&) {
        const std::string now = slurp(file);
        EXPECT_TRUE(now == old || now == written) << now;
        EXPECT_EQ(modeOf(file), 0600u);
        auto next = ferroxtest::runProcess(argv, options);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(slurp(file), written) << "a row replaced or dropped, never doubled";
        EXPECT_EQ(namesIn(fs::path(file).parent_path()),
                  std::vector<std::string>{fs::path(file).filename()});
      });
}

// A password file holds the new passwords before they are set: after a kill
// it is the old file or the new one, owner-only, and the next run leaves no
// copy of either beside it.
TEST(KillSafety, PasswordFileIsOldOrNewAfterAKillAtAnyStep) {
  ferroxtest::TempDir work;
  fs::create_directory(work / "tmp");
  const std::string file = work / "tmp/reset-password-output.csv";
  ferroxtest::ProcessOptions options;
  options.cwd = work.path();
  const std::string writer = requiredEnv("FERROXCTL_FILE_WRITER");
  const std::vector<std::string> argv = {writer, "password-csv", "reset-password-output.csv",
                                         "new0secret1"};
  ASSERT_EQ(ferroxtest::runProcess(
                {writer, "password-csv", "reset-password-output.csv", "old0secret1"}, options)
                .status,
            0);
  const std::string old = slurp(file);
  ASSERT_EQ(ferroxtest::runProcess(argv, options).status, 0);
  const std::string written = slurp(file);
  ASSERT_NE(old, written);

  killWhileAPasswordFileIsRewritten(file, old, written, argv, options);
}

// A report is a new file: after a kill there is none or a whole one, 0644,
// and never a report replaced or a half one under a report's name.
TEST(KillSafety, ReportIsWholeOrAbsentAfterAKillAtAnyStep) {
  ferroxtest::TempDir work;
  ferroxtest::ProcessOptions options;
  options.cwd = work.path();
  const std::string text(20000, 'r');  // several writes' worth
  const std::vector<std::string> argv = {requiredEnv("FERROXCTL_FILE_WRITER"), "report", text};
  const std::string first = "2027-01-03T10:00:00+0000-pre-execution-report.html";
  killAtEveryStep(
      [&] {
        fs::remove_all(work / "tmp");
        fs::create_directory(work / "tmp");
      },
      argv, options,
      [&](const std::string&) {
        for (const auto& name : namesIn(work / "tmp")) {
          if (name.find(".tmp-") != std::string::npos) continue;  // the killed writer's
          EXPECT_EQ(name, first);
          EXPECT_EQ(slurp(work / ("tmp/" + name)), text);
          EXPECT_EQ(modeOf(work / ("tmp/" + name)), 0644u);
        }
        const bool had = fs::exists(work / ("tmp/" + first));
        auto next = ferroxtest::runProcess(argv, options);
        EXPECT_EQ(next.status, 0) << next.err;
        const std::vector<std::string> expected =
            had ? std::vector<std::string>{"2027-01-03T10:00:00+0000-pre-execution-report-2.html",
                                           first}
                : std::vector<std::string>{first};
        EXPECT_EQ(namesIn(work / "tmp"), expected) << "nothing else is left";
      });
}

// The Sympa files are one set, the script renamed last: after a kill every
// file is the old or the new one, and a new script never stands beside an
// old family file.
TEST(KillSafety, SympaFilesAreOneSetWithTheScriptLastAfterAKillAtAnyStep) {
  ferroxtest::TempDir work;
  ferroxtest::ProcessOptions options;
  options.cwd = work.path();
  const std::string writer = requiredEnv("FERROXCTL_FILE_WRITER");
  const std::vector<std::string> argv = {writer, "sympa", "new"};
  const std::vector<std::string> families = {work / "sympa-output/a.xml",
                                             work / "sympa-output/b.xml"};
  const std::string script = work / "apply-sympa-config.sh";
  auto family = [](const std::string& tag) { return "<family>" + tag + "</family>\n"; };
  auto scriptOf = [](const std::string& tag) { return "#!/bin/sh\n# " + tag + "\n"; };
  killAtEveryStep(
      [&] {
        fs::remove_all(work / "sympa-output");
        fs::create_directory(work / "sympa-output");
        ASSERT_EQ(ferroxtest::runProcess({writer, "sympa", "old"}, options).status, 0);
      },
      argv, options,
      [&](const std::string&) {
        int newFamilies = 0;
        for (const auto& f : families) {
          const std::string now = slurp(f);
          EXPECT_TRUE(now == family("old") || now == family("new")) << f << ": " << now;
          EXPECT_EQ(modeOf(f), 0644u);
          newFamilies += now == family("new");
        }
        const std::string nowScript = slurp(script);
        EXPECT_TRUE(nowScript == scriptOf("old") || nowScript == scriptOf("new")) << nowScript;
        EXPECT_EQ(modeOf(script), 0755u);
        if (nowScript == scriptOf("new")) {
          EXPECT_EQ(newFamilies, 2) << "the script comes last";
        }
        auto next = ferroxtest::runProcess(argv, options);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(namesIn(work / "sympa-output"), (std::vector<std::string>{"a.xml", "b.xml"}));
        for (const auto& name : namesIn(work.path()))
          EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
      });
}

// The password file of new mailboxes gets one row more: after a kill it is
// the old file or the new one, owner-only, and the next run leaves nothing
// else in tmp/.
TEST(KillSafety, CreatedMailboxesFileIsOldOrNewAfterAKillAtAnyStep) {
  ferroxtest::TempDir work;
  fs::create_directory(work / "tmp");
  const std::string file = work / "tmp/created_mailboxes.csv";
  ferroxtest::ProcessOptions options;
  options.cwd = work.path();
  const std::string writer = requiredEnv("FERROXCTL_FILE_WRITER");
  const std::vector<std::string> argv = {writer, "created-mailbox", "abc-jdoe", "new0secret1"};
  ASSERT_EQ(ferroxtest::runProcess({writer, "created-mailbox", "abc-anna", "old0secret1"}, options)
                .status,
            0);
  const std::string old = slurp(file);
  ASSERT_EQ(ferroxtest::runProcess(argv, options).status, 0);
  const std::string written = slurp(file);
  ASSERT_NE(written.find("abc-anna"), std::string::npos);
  ASSERT_NE(written.find("new0secret1"), std::string::npos);

  killWhileAPasswordFileIsRewritten(file, old, written, argv, options);
}

// The file of passwords not yet mailed loses a row once the owner has them:
// after a kill it is the old file or the new one, owner-only, never without
// the rows that stay.
TEST(KillSafety, PendingPasswordFileIsOldOrNewAfterAKillWhileARowIsDropped) {
  ferroxtest::TempDir work;
  fs::create_directory(work / "tmp");
  const std::string file = work / "tmp/pending_mailbox_passwords.csv";
  ferroxtest::ProcessOptions options;
  options.cwd = work.path();
  const std::string writer = requiredEnv("FERROXCTL_FILE_WRITER");
  for (const char* user : {"abc-anna", "abc-jdoe"})
    ASSERT_EQ(
        ferroxtest::runProcess({writer, "created-mailbox", user, "kept0secret1"}, options).status,
        0);
  fs::rename(work / "tmp/created_mailboxes.csv", file);
  const std::string old = slurp(file);
  const std::vector<std::string> argv = {writer, "forget-mailbox", "abc-jdoe"};
  ASSERT_EQ(ferroxtest::runProcess(argv, options).status, 0);
  const std::string written = slurp(file);
  ASSERT_EQ(written.find("abc-jdoe"), std::string::npos);
  ASSERT_NE(written.find("abc-anna"), std::string::npos);

  killWhileAPasswordFileIsRewritten(file, old, written, argv, options);
}

// The shared-mailbox link file and the Sympa subscriber files hold no
// secret: after a kill each is the old or the new one, whole, 0644.
TEST(KillSafety, LinkAndSubscriberFilesAreOldOrNewAfterAKillAtAnyStep) {
  struct Case {
    const char* mode;
    std::vector<std::string> files;  // relative to the working directory
    std::string dir;                 // where nothing else may be left
  } cases[] = {
      {"smb-link", {"tmp/shared_mailbox_for_id.csv"}, "tmp"},
      {"subscribers",
       {"sympa-output/subscribers-list/a@lists.example-subscribers",
        "sympa-output/subscribers-list/b@lists.example-subscribers"},
       "sympa-output/subscribers-list"},
  };
  const std::string writer = requiredEnv("FERROXCTL_FILE_WRITER");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ferroxtest::TempDir work;
    fs::create_directories(work / c.dir);
    ferroxtest::ProcessOptions options;
    options.cwd = work.path();
    const std::vector<std::string> argv = {writer, c.mode, "new"};
    ASSERT_EQ(ferroxtest::runProcess({writer, c.mode, "old"}, options).status, 0);
    std::vector<std::string> old, written, names;
    for (const auto& f : c.files) old.push_back(slurp(work / f));
    ASSERT_EQ(ferroxtest::runProcess(argv, options).status, 0);
    for (const auto& f : c.files) {
      written.push_back(slurp(work / f));
      names.push_back(fs::path(f).filename());
    }
    ASSERT_NE(old, written);
    std::sort(names.begin(), names.end());

    killAtEveryStep(
        [&] {
          for (std::size_t i = 0; i < c.files.size(); ++i) spit(work / c.files[i], old[i]);
        },
        argv, options,
        [&](const std::string&) {
          for (std::size_t i = 0; i < c.files.size(); ++i) {
            const std::string now = slurp(work / c.files[i]);
            EXPECT_TRUE(now == old[i] || now == written[i]) << c.files[i] << ": " << now;
            EXPECT_EQ(modeOf(work / c.files[i]), 0644u) << c.files[i];
          }
          auto next = ferroxtest::runProcess(argv, options);
          EXPECT_EQ(next.status, 0) << next.err;
          EXPECT_EQ(namesIn(work / c.dir), names) << "nothing else is left";
        });
  }
}

// The program replaces itself from a private tools server; the new build is a
// small script, so each of the many runs is quick.
TEST(KillSafety, ProgramIsOldOrNewAfterAKillAtAnyStepOfAnUpdate) {
  ferroxtest::TempDir dir;
  const std::string exe = dir / "bin/ferroxctl";
  const std::string original = requiredEnv("FERROXCTL_SANDBOX_BIN");
  const std::string current = slurp(original);
  const std::string next = "#!/bin/sh\necho the next build\n";
  ferroxsandbox::ToolsService server;
  server.setBuild(next);
  auto ctx = ferroxsandbox::contextForState(requiredEnv("FERROXCTL_SANDBOX_STATE"));
  auto overrides = server.start(ctx);
  ASSERT_TRUE(overrides) << overrides.error().message;
  spit(dir / "settings/00-trust.json", nlohmann::json{{"extraRootCAFile", ctx.caCertFile}}.dump());
  spit(dir / "settings/50-tools.json", overrides->dump());
  const std::string config = dir / "home/.config/morna/ferroxctl/config.yaml";
  ferroxtest::ProcessOptions options;
  options.input = "y\n";
  options.cwd = dir.path();
  options.env = {{"HOME", dir / "home"}, {"FERROXCTL_SANDBOX", dir / "settings"}};
  const auto arrange = [&] {
    fs::remove_all(dir / "bin");
    fs::create_directories(dir / "bin");
    fs::copy_file(original, exe);
    chmod(exe.c_str(), 0755);
    // Checked a moment ago: only the update command itself writes.
    spit(config, "last_update_check: '" +
                     ferroxctl::updater::FormatCheckTime(std::chrono::system_clock::now()) + "'\n");
  };
  const std::string currentDigest = ferroxctl::updater::Sha256Hex(current);
  killAtEveryStep(
      arrange, {exe, "update"}, options,
      [&](const std::string&) {
        const std::string digest = ferroxctl::updater::Sha256OfFile(exe).value_or("missing");
        const bool isOld = digest == currentDigest;
        EXPECT_TRUE(isOld || slurp(exe) == next) << digest;
        EXPECT_EQ(modeOf(exe), isOld ? 0755u : 0744u);
        if (fs::exists(exe + "_old")) {
          EXPECT_EQ(ferroxctl::updater::Sha256OfFile(exe + "_old").value_or(""), currentDigest);
        }
        if (!isOld) return;
        // The old program still runs, and clears the killed update's build.
        auto version = ferroxtest::runProcess({exe, "version"}, options);
        EXPECT_EQ(version.out, "ferroxctl: 0.0.2\n") << version.err;
        for (const auto& name : namesIn(dir / "bin"))
          EXPECT_THAT(name, ::testing::AnyOf("ferroxctl", "ferroxctl_old"));
      },
      // A kill at most calls of a kind is enough to cross every step of the
      // replacement; the writes are many (network and file).
      12);
}

}  // namespace
