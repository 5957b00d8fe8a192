// Self-update as an operator meets it: a real copy of the sandbox program in a
// directory of its own replaces itself from a private tools server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "cliupdater/updater/check_time.hpp"
#include "cliupdater/updater/checksum.hpp"
#include "fake/tools_service.hpp"
#include "testing/process.hpp"

namespace {

namespace fs = std::filesystem;
using ferroxctl::updater::FormatCheckTime;
using ferroxctl::updater::ParseCheckTime;
using ferroxctl::updater::Sha256Hex;
using ferroxtest::requiredEnv;
using ferroxtest::slurp;
using ferroxtest::spit;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::system_clock;

// Each test gets its own directory holding the program in bin, the sandbox settings and a home,
// plus a tools server running inside the test process. Tests steer the server with setBuild and
// setSwitches, run the program as a child process, then compare its exact output, the bytes of the
// executable and the stored check time.
class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "bin");
    fs::copy_file(requiredEnv("FERROXCTL_SANDBOX_BIN"), exe);
    chmod(exe.c_str(), 0755);
    current = slurp(exe);
    // Bytes appended after the end of an executable are ignored when it is loaded, so the next
    // build has a different checksum yet still runs and prints the same version.
    next = current + "\n# the next build\n";
    server.setBuild(next);
    auto ctx = ferroxsandbox::contextForState(requiredEnv("FERROXCTL_SANDBOX_STATE"));
    auto overrides = server.start(ctx);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // server.
    ASSERT_TRUE(overrides) << overrides.error().message;
    origin = (*overrides)["updateDownloadBaseAddress"];
    // Trust is kept in a file apart from the server's address, so a test can remove one and keep
    // the other.
    spit(dir / "settings/00-trust.json",
         nlohmann::json{{"extraRootCAFile", ctx.caCertFile}}.dump());
    spit(dir / "settings/50-tools.json", overrides->dump());
  }

  ferroxtest::ProcessResult run(std::vector<std::string> words, const std::string& input = "") {
    return runProgram(exe, std::move(words), input);
  }
  ferroxtest::ProcessResult runProgram(const std::string& program, std::vector<std::string> words,
                                       const std::string& input = "") {
    words.insert(words.begin(), program);
    ferroxtest::ProcessOptions o;
    o.input = input;
    o.cwd = dir.path();
    // HOME lies inside the test's directory, so the program reads and writes the same
    // configuration file as storeLastCheck and storedLastCheck.
    o.env = {{"HOME", dir / "home"}, {"FERROXCTL_SANDBOX", dir / "settings"}};
    return ferroxtest::runProcess(words, o);
  }

  // Replaces the whole configuration file. A current time keeps the start-up check from running,
  // and so from using up the answer meant for a later question.
  void storeLastCheck(const std::string& value) {
    spit(configFile(), "iamUsername: operator\nlast_update_check: '" + value + "'\n");
  }
  std::string storedLastCheck() {
    auto text = slurp(configFile());
    auto at = text.find("last_update_check: ");
    if (at == std::string::npos) return "";
    // The key with its colon and space is 19 characters long, so the value starts at at + 19 and
    // ends before the line break. Without a line break the length is huge and substr stops at the
    // end of the text.
    auto value = text.substr(at + 19, text.find('\n', at) - at - 19);
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"'))
      value = value.substr(1, value.size() - 2);
    return value;
  }
  std::string configFile() { return dir / "home/.config/morna/ferroxctl/config.yaml"; }
  std::string url() { return origin + server.buildPath(); }

  // The original program, runnable, alone in its directory.
  void expectProgramUnchanged() {
    EXPECT_EQ(Sha256Hex(slurp(exe)), Sha256Hex(current));
    // One entry in bin means that neither an "_old" copy nor a partly written ".update-" file was
    // left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "bin"), fs::directory_iterator()), 1);
    // This overwrites the recorded check time, so a test must look at storedLastCheck before it
    // calls this helper. With a current time, the run below prints the version line alone.
    storeLastCheck(FormatCheckTime(Clock::now()));
    auto r = run({"version"});
    EXPECT_EQ(r.out, "ferroxctl: 0.0.2\n") << r.err;
  }

  // Must stay ahead of exe, whose initializer uses it. Members are destroyed in reverse order, so
  // the directory also outlives the server.
  ferroxtest::TempDir dir;
  std::string exe = dir / "bin/ferroxctl";
  std::string current, next, origin;
  ferroxsandbox::ToolsService server;
};

TEST_F(SelfUpdate, ConsentAtStartUpReplacesTheProgramAndEndsBeforeTheCommand) {
  auto r = run({"version"}, "Yes\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Download URL is: " + url() + "\nDo you want to update ferroxctl? [Y/n]\n" +
                       "downloading from " + url() + "\nrename binary to " + exe +
                       "_old\nwriting new file " + exe + "\ndeleting " + exe +
                       "_old\nupdate successful\n");
  EXPECT_EQ(Sha256Hex(slurp(exe)), Sha256Hex(next));
  struct stat st {};
  stat(exe.c_str(), &st);
  // The mask drops the file type bits. SetUp gave the old program 0755, so 0744 shows that the
  // mode was set anew and not carried over.
  EXPECT_EQ(st.st_mode & 07777, 0744u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "bin"), fs::directory_iterator()), 1);
  EXPECT_TRUE(ParseCheckTime(storedLastCheck()));

  // The new build runs, and finds itself up to date.
  auto again = run({"version"});
  // The first run stored its check time, so this one starts no check and prints neither a download
  // URL nor "already up-to-date".
  EXPECT_EQ(again.out, "ferroxctl: 0.0.2\n");
}

TEST_F(SelfUpdate, DeclinedAtStartUpTheCommandRuns) {
  // Only typed consent counts: an empty line and the end of input decline too, despite the capital
  // Y in the prompt.
  for (const char* answer : {"n\n", "\n", ""}) {
    SCOPED_TRACE(answer);
    // Forgets the check time stored by the previous round; otherwise the program would not ask
    // again.
    fs::remove_all(dir / "home");
    auto r = run({"version"}, answer);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Download URL is: " + url() +
                         "\nDo you want to update ferroxctl? [Y/n]\nferroxctl: 0.0.2\n");
    EXPECT_TRUE(ParseCheckTime(storedLastCheck()));
    expectProgramUnchanged();
  }
}

TEST_F(SelfUpdate, StartUpCheckRunsOncePerDay) {
  const auto now = Clock::now();
  struct Case {
    std::string stored;
    bool runs;
  } cases[] = {
      {FormatCheckTime(now - std::chrono::hours(23)), false},
      {FormatCheckTime(now - std::chrono::hours(25)), true},
      {"last Tuesday", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    storeLastCheck(c.stored);
    std::string storedAtFirstRequest;
    // The callback reads the configuration while the child is still waiting for its answer, and
    // keeps the value seen at the first request only.
    server.onRequest([&](const std::string&) {
      if (storedAtFirstRequest.empty()) storedAtFirstRequest = storedLastCheck();
    });
    // The request list grows across the cases, so each case compares against its own starting
    // count.
    const size_t before = server.requests().size();

    auto r = run({"version"}, "n\n");

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, EndsWith("ferroxctl: 0.0.2\n"));
    if (c.runs) {
      EXPECT_GT(server.requests().size(), before);
      // Rewritten before the tools server was asked anything.
      EXPECT_NE(storedAtFirstRequest, c.stored);
      auto recorded = ParseCheckTime(storedAtFirstRequest);
      ASSERT_TRUE(recorded) << storedAtFirstRequest;
      // The child takes its own time shortly after now was read, so the test allows a margin; a
      // value left at 25 hours ago would fail.
      EXPECT_LT(std::chrono::abs(*recorded - now), std::chrono::minutes(5));
    } else {
      EXPECT_EQ(server.requests().size(), before);
      EXPECT_EQ(r.out, "ferroxctl: 0.0.2\n");
      // A skipped check must not renew the time: if it did, running commands often would put off
      // the next check for ever.
      EXPECT_EQ(storedLastCheck(), c.stored);
    }
  }
}

TEST_F(SelfUpdate, PublishedChecksumDecidesWhetherToAsk) {
  // The published checksum now equals that of the installed program, so the "y" waiting on the
  // input is never asked for.
  server.setBuild(current);
  fs::remove_all(dir / "home");
  auto same = run({"version"}, "y\n");
  EXPECT_EQ(same.out, "Download URL is: " + url() + "\nalready up-to-date\nferroxctl: 0.0.2\n");

  // A checksum file that is only the digest and a line break never matches.
  server.setSwitches({.checksumWithLineBreak = true});
  fs::remove_all(dir / "home");
  auto withBreak = run({"version"}, "n\n");
  EXPECT_EQ(withBreak.out, "Download URL is: " + url() +
                               "\nDo you want to update ferroxctl? [Y/n]\nferroxctl: 0.0.2\n");
}

TEST_F(SelfUpdate, UpdateCommandFollowsTheSchemasVariables) {
  server.setSwitches({.schemaWithUnknownVariable = true});
  // Without this the start-up check would ask first and take the "y" before the update command
  // ran.
  storeLastCheck(FormatCheckTime(Clock::now()));
  auto r = run({"update"}, "y\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out,
              StartsWith("Download URL is: " + origin + "/builds/ferroxctl-linux-amd64/asdf\n"));
  EXPECT_THAT(r.out, EndsWith("update successful\n"));
  EXPECT_EQ(Sha256Hex(slurp(exe)), Sha256Hex(next));
}

TEST_F(SelfUpdate, UpdateCommandReportsABuildThatFailsVerification) {
  struct Case {
    ferroxsandbox::ToolsService::Switches switches;
    std::string message;
  } cases[] = {
      {{.checksumMismatch = true},
       "the download failed verification and was not installed: its SHA-256 checksum is " +
           Sha256Hex(next) + ", the published checksum is " + Sha256Hex("not this build") + "\n"},
      {{.failDownload = true},
       "the download failed verification and was not installed: the server answered with status "
       "500\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    server.setSwitches(c.switches);
    storeLastCheck(FormatCheckTime(Clock::now()));
    auto r = run({"update"}, "y\n");
    EXPECT_EQ(r.status, 1);
    // The message must be the last output: no "rename binary" line follows it, so replacing never
    // began.
    EXPECT_THAT(r.out, EndsWith("downloading from " + url() + "\n" + c.message));
    expectProgramUnchanged();
  }
}

// A real write failure (the file-size limit is below the build's size) while
// the program replaces itself.
TEST_F(SelfUpdate, FailureWhileWritingLeavesTheProgramRunnable) {
  storeLastCheck(FormatCheckTime(Clock::now()));
  // Bash counts this limit in units of 1024 bytes, so 64 allows files of 65536 bytes. Ignoring
  // XFSZ survives exec and turns the signal, which would kill the program, into a failed write
  // with "File too large". The path passed after the script becomes $0, and exec makes the exit
  // status the program's own.
  auto r =
      runProgram("/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" update", exe}, "y\n");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.out, HasSubstr("failed to write the file: Download it manually from: " + url() +
                               "\nwrite " + exe + ".update-"));
  EXPECT_THAT(r.out, EndsWith(": File too large\n"));
  expectProgramUnchanged();
}

// A tools server that streams without end, or a byte every 5 seconds: the
// day's check gives up within its few seconds and the command runs.
TEST_F(SelfUpdate, HostileToolsServerNeverStopsTheCommand) {
  using Switches = ferroxsandbox::ToolsService::Switches;
  for (Switches sw : {Switches{.endlessAnswers = true}, Switches{.trickleAnswers = true}}) {
    SCOPED_TRACE(sw.endlessAnswers ? "endless" : "trickle");
    server.setSwitches(sw);
    // With no stored time the start-up check has to run, so each round really meets the
    // misbehaving server.
    fs::remove_all(dir / "home");
    auto r = run({"version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ferroxctl: 0.0.2\n");
    EXPECT_EQ(r.err, "");
    // The time is recorded even though the check failed, so later commands that day do not wait
    // for this server again.
    EXPECT_TRUE(ParseCheckTime(storedLastCheck()));
  }
  server.setSwitches({});
  expectProgramUnchanged();
}

TEST_F(SelfUpdate, NothingIsReplacedWhenTheToolsServerIsUntrusted) {
  // The server's address stays configured, but its certificate no longer leads to a known root.
  // The very first request, for the URL schema, therefore fails before anything is downloaded.
  fs::remove(dir / "settings/00-trust.json");
  storeLastCheck(FormatCheckTime(Clock::now()));
  auto r = run({"update"}, "y\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, StartsWith("could not get URL: Get \"" + origin + "/url-schema.json\": "));
  expectProgramUnchanged();
}

}  // namespace
