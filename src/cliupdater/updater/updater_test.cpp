/*
 * Drives the updater end to end against a private tools server, replacing a real copy of the
 * sandbox program in a temporary directory. The fixtures build on one another: the base one starts
 * the server and prepares the files, the next trusts its certificate, and the last adds a
 * configuration file and a fixed time zone for the daily check. Tests change the server's
 * switches, the file operations or single Environment fields, then look at the error, the console
 * output and the files on disk. A finished update shows up as a thrown ProcessExit. Tests of
 * address building and of a broken checksum answer use small stubs instead of the server.
 */
#include "cliupdater/updater/updater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "cliupdater/updater/check_time.hpp"
#include "cliupdater/updater/checksum.hpp"
#include "cliupdater/updater/http_get.hpp"
#include "fake/tools_service.hpp"
#include "support/clock.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"
#include "testing/process.hpp"
#include "testing/scoped_time_zone.hpp"

namespace ferroxctl::updater {
namespace {

namespace fs = std::filesystem;
using ferroxtest::modeOf;
using ferroxtest::slurp;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Makes writes beyond `bytes` fail with EFBIG for as long as it lives.
class FileSizeLimit {
 public:
  // The default action of SIGXFSZ ends the process, so it is ignored to let write return EFBIG.
  // Lowering just the soft limit leaves the hard one in place, which lets the destructor raise it
  // again without privileges.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    // The limit goes back before the signal handler, so no write can hit the small limit with the
    // default action in force.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// Against a private tools server, with a real copy of the sandbox program
// standing in for the running executable.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string original = ferroxtest::requiredEnv("FERROXCTL_SANDBOX_BIN");
    fs::create_directories(dir / "bin");
    fs::copy_file(original, exe);
    chmod(exe.c_str(), 0755);
    current = slurp(exe);
    // The added text gives the build another digest, while the file still runs and reports the
    // same version.
    next = current + "\n# the next build\n";
    server.setBuild(next);
    auto ctx = ferroxsandbox::contextForState(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE"));
    ca = ctx.caCertFile;
    auto overrides = server.start(ctx);
    ASSERT_TRUE(overrides) << overrides.error().message;
    // The server's addresses are known only once it has started, so they are taken from the
    // settings it returns.
    origin = (*overrides)["updateDownloadBaseAddress"];
    schema = (*overrides)["updateUrlSchemaAddress"];
  }

  // The fields are filled by position, in the order Environment declares them. Console,
  // configuration, clock and getter are held by reference, but `ops` is copied, so a test must
  // change it before calling this.
  Environment env(Console& console) {
    return Environment{console,
                       config,
                       clock,
                       http,
                       schema,
                       origin,
                       [this]() -> Result<std::string> {
                         return exe; },
                       ops};
  }

  // The program file is the one we started with, still runnable, with nothing left beside it.
  void expectProgramUnchanged() {
    // Digests are compared rather than contents, so a failure prints two short texts instead of
    // two programs.
    EXPECT_EQ(Sha256Hex(slurp(exe)), Sha256Hex(current));
    auto r = ferroxtest::runProcess({exe, "version"}, runnable());
    EXPECT_THAT(r.out, HasSubstr("ferroxctl: 0.0.2\n")) << r.err;
    // The first entry is the program and the count is one, so neither a temporary ".update-" file
    // nor an "_old" link is left.
    EXPECT_EQ(fs::directory_iterator(dir / "bin")->path(), exe);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "bin"), fs::directory_iterator()), 1);
  }

  // Runs a copy against the shared sandbox, where it is up to date.
  ferroxtest::ProcessOptions runnable() {
    ferroxtest::ProcessOptions o;
    o.env["FERROXCTL_SANDBOX"] = ferroxtest::requiredEnv("FERROXCTL_SANDBOX");
    o.env["HOME"] = dir / "home";
    return o;
  }

  std::string downloadURL() { return origin + server.buildPath(); }

  // Declared before the members whose initial values use its path, since members are initialized
  // in the order of declaration.
  ferroxtest::TempDir dir;
  std::string exe = dir / "bin/ferroxctl";
  std::string current, next, ca, origin, schema;
  ferroxsandbox::ToolsService server;
  // No extra root here, so the plain fixture doesn't trust the server's certificate.
  CurlGetter http{""};
  // Noon UTC on 1 August 2022 is 14:00 CEST, the time the daily check tests expect to find
  // recorded.
  FakeClock clock{std::chrono::sys_days{std::chrono::year{2022} / 8 / 1} + std::chrono::hours(12)};
  ConfigStore config{dir / "config"};
  ReplaceOps ops;
};

class UpdateWithSandboxTrust : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // Can't be a member initializer, because the certificate's path is known only after the base
    // SetUp.
    http = CurlGetter(ca);
  }
};

TEST_F(UpdateWithSandboxTrust, ConsentReplacesTheProgramAndEndsWithStatusZero) {
  // Covers mixed case, a carriage return before the line end, and a last line without any line
  // end.
  for (const char* answer : {"y\n", "Yes\n", "YES\r\n", "yEs"}) {
    SCOPED_TRACE(answer);
    // Puts the old build back after the previous round. Otherwise the digests would match and the
    // question wouldn't be asked. The file is removed first because copy_file fails if its target
    // exists.
    fs::remove(exe);
    fs::copy_file(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_BIN"), exe);
    StringConsole console(answer);
    try {
      (void)Update("ferroxctl", env(console));
      // Reached only if Update returns, which it must not do after consent and a good download.
      ADD_FAILURE() << "the update returned instead of ending the program";
    } catch (const ProcessExit& e) {
      EXPECT_EQ(e.status, 0);
    }
    const std::string url = downloadURL();
    // The whole output is compared, which also fixes the order of the steps: keep the old file,
    // write the new one, delete the old.
    EXPECT_EQ(console.output(), "Download URL is: " + url +
                                    "\nDo you want to update ferroxctl? [Y/n]\n" +
                                    "downloading from " + url + "\nrename binary to " + exe +
                                    "_old\nwriting new file " + exe + "\ndeleting " + exe +
                                    "_old\nupdate successful\n");
    EXPECT_EQ(Sha256Hex(slurp(exe)), Sha256Hex(next));
    // The copy started with 0755, so 0744 must come from the replacement.
    EXPECT_EQ(modeOf(exe), 0744u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "bin"), fs::directory_iterator()), 1);
  }
  auto r = ferroxtest::runProcess({exe, "version"}, runnable());
  EXPECT_THAT(r.out, HasSubstr("ferroxctl: 0.0.2\n"));
}

TEST_F(UpdateWithSandboxTrust, AnythingButYesLeavesTheProgramAlone) {
  // The empty line and the end of input both count as no, and so does " y", because the answer
  // isn't trimmed.
  for (const char* answer : {"n\n", "\n", "", "no\n", "yes please\n", " y\n", "Y N\n"}) {
    SCOPED_TRACE(answer);
    StringConsole console(answer);
    auto r = Update("ferroxctl", env(console));
    EXPECT_TRUE(r) << r.error().message;
    // The output ends at the question, so no download was announced.
    EXPECT_THAT(console.output(), ::testing::EndsWith("Do you want to update ferroxctl? [Y/n]\n"));
    expectProgramUnchanged();
  }
}

TEST_F(UpdateWithSandboxTrust, SameChecksumIsUpToDateWithoutLineBreak) {
  // Serving the program's own bytes makes the published digest equal the local one.
  server.setBuild(current);
  // The waiting "y" would start a download if the question were asked after all.
  StringConsole console("y\n");
  ASSERT_TRUE(Update("ferroxctl", env(console)));
  EXPECT_EQ(console.output(), "Download URL is: " + downloadURL() + "\nalready up-to-date\n");
  // Just the schema and the checksum were requested, not the build.
  EXPECT_EQ(server.requests(),
            (std::vector<std::string>{"/url-schema.json", server.buildPath() + ".checksum"}));
}

// The up-to-date test compares the checksum file's first field byte for byte,
// so a digest followed by a line break always differs; the build still
// verifies against the digest it publishes.
TEST_F(UpdateWithSandboxTrust, ChecksumWithLineBreakAlwaysAsksAndStillVerifies) {
  server.setBuild(current);
  server.setSwitches({.checksumWithLineBreak = true});
  StringConsole declined("n\n");
  ASSERT_TRUE(Update("ferroxctl", env(declined)));
  EXPECT_THAT(declined.output(), HasSubstr("Do you want to update ferroxctl? [Y/n]\n"));

  StringConsole accepted("y\n");
  // The same bytes are downloaded and installed again: the line break is dropped for the
  // verification, though not for the up-to-date test.
  EXPECT_THROW((void)Update("ferroxctl", env(accepted)), ProcessExit);
  EXPECT_THAT(accepted.output(), ::testing::EndsWith("update successful\n"));
  EXPECT_EQ(Sha256Hex(slurp(exe)), Sha256Hex(current));
}

TEST_F(UpdateWithSandboxTrust, SchemaVariablesFillPlaceholdersInOrder) {
  server.setSwitches({.schemaWithUnknownVariable = true});
  StringConsole console("y\n");
  EXPECT_THROW((void)Update("ferroxctl", env(console)), ProcessExit);
  // The unknown variable becomes "asdf" as the last path part, and the build is still found at
  // that address.
  EXPECT_THAT(console.output(),
              StartsWith("Download URL is: " + origin + "/builds/ferroxctl-linux-amd64/asdf\n"));
  EXPECT_EQ(Sha256Hex(slurp(exe)), Sha256Hex(next));
}

TEST_F(UpdateWithSandboxTrust, DownloadThatFailsVerificationChangesNothing) {
  // The digest of some other text, so the error shows two different values and a swap of actual
  // and published would be noticed.
  const std::string published = Sha256Hex("not this build");
  struct Case {
    ferroxsandbox::ToolsService::Switches switches;
    std::string error;
  } cases[] = {
      {{.checksumMismatch = true},
       "the download failed verification and was not installed: its SHA-256 checksum is " +
           Sha256Hex(next) + ", the published checksum is " + published},
      {{.failDownload = true},
       "the download failed verification and was not installed: the server answered with status "
       "500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    server.setSwitches(c.switches);
    StringConsole console("y\n");
    auto r = Update("ferroxctl", env(console));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
    // The last line is the announcement of the download. No "rename binary to" follows, so the
    // replacement had not begun.
    EXPECT_THAT(console.output(), ::testing::EndsWith("downloading from " + downloadURL() + "\n"));
    expectProgramUnchanged();
  }
}

TEST_F(UpdateTest, UntrustedServerIsRefused) {
  // Without the sandbox CA the server's certificate is not trusted.
  StringConsole console("y\n");
  // The schema is the first request, so the refusal appears there. The TLS library's own wording
  // after the prefix is left open.
  auto r = Update("ferroxctl", env(console));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message, StartsWith("could not get URL: Get \"" + schema + "\": "));
  expectProgramUnchanged();
}

TEST_F(UpdateWithSandboxTrust, FailuresBeforeTheDownloadAreWorded) {
  // Each row spoils one field of a fresh Environment. With the download server down the schema
  // still answers, so the checksum request is the one that fails. The rows about the executable
  // fail earlier, because the local digest is computed before the remote one is fetched.
  struct Case {
    std::string name;
    std::function<void(Environment&)> arrange;
    std::string errorStart;
  } cases[] = {
      {"schema server down",
       [](Environment& e) { e.schemaAddress = "https://127.0.0.1:1/url-schema.json"; },
       "could not get URL: Get \"https://127.0.0.1:1/url-schema.json\": "},
      {"download server down", [](Environment& e) { e.downloadBase = "https://127.0.0.1:1"; },
       "could not check if up-to-date (updating might resolve this issue): could not retreive "
       "remote "
       "checksum: could request checksum from server: Get "
       "\"https://127.0.0.1:1/releases/linux/amd64/"
       "ferroxctl.checksum\": "},
      {"executable unreadable",
       [this](Environment& e) {
         // Finding the path succeeds here, and opening the file is what fails.
         e.executablePath = [this] { return Result<std::string>(exe + "-gone"); };
       },
       "could not check if up-to-date (updating might resolve this issue): could not evaluate "
       "checksum "
       "of binary: open " +
           exe + "-gone: No such file or directory"},
      {"executable not found",
       [](Environment& e) {
         // Finding the path fails, so no file is opened at all.
         e.executablePath = [] { return Result<std::string>(fail("no /proc")); };
       },
       "could not check if up-to-date (updating might resolve this issue): could not evaluate "
       "checksum "
       "of binary: no /proc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StringConsole console("y\n");
    Environment e = env(console);
    c.arrange(e);
    auto r = Update("ferroxctl", e);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message, StartsWith(c.errorStart));
    expectProgramUnchanged();
  }
}

// Every way the replacement can fail leaves the old program under its name.
TEST_F(UpdateWithSandboxTrust, KeepingTheRunningFileAsOldFails) {
  fs::create_directories(exe + "_old/keep");  // a directory can't be replaced by a link
  StringConsole console("y\n");
  auto r = Update("ferroxctl", env(console));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message,
              StartsWith("failed to rename binary to " + exe + "_old: unlink " + exe + "_old: "));
  // Removed before the next check, which expects the program to be the directory's only entry.
  fs::remove_all(exe + "_old");
  expectProgramUnchanged();

  // Sets errno as the real call would, because the end of the expected message is made from it.
  ops.link = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  StringConsole again("y\n");
  // env is called again so that it copies the `ops` just changed.
  auto linked = Update("ferroxctl", env(again));
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, "failed to rename binary to " + exe + "_old: link " + exe +
                                        ": Operation not permitted");
  expectProgramUnchanged();
}

TEST_F(UpdateWithSandboxTrust, StaleOldFileOfAnInterruptedUpdateIsReplaced) {
  // The content differs from both builds, so a leftover could not pass for the file kept by this
  // update.
  ferroxtest::spit(exe + "_old", "an older build");
  StringConsole console("y\n");
  EXPECT_THROW((void)Update("ferroxctl", env(console)), ProcessExit);
  EXPECT_EQ(Sha256Hex(slurp(exe)), Sha256Hex(next));
  EXPECT_FALSE(fs::exists(exe + "_old"));
}

TEST_F(UpdateWithSandboxTrust, MovingTheNewFileIntoPlaceFails) {
  // Fails just the move of the temporary file, which is known by its name. Any other rename still
  // happens, so the old program can be checked under its own name afterwards.
  ops.rename = [this](const char* from, const char* to) {
    if (std::string(from).find(".update-") != std::string::npos) {
      errno = EIO;
      return -1;
    }
    return ::rename(from, to);
  };
  StringConsole console("y\n");
  auto r = Update("ferroxctl", env(console));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message,
              StartsWith("failed to create the file: rename " + exe + ".update-"));
  EXPECT_THAT(r.error().message, ::testing::EndsWith(": Input/output error"));
  expectProgramUnchanged();
}

TEST_F(UpdateWithSandboxTrust, WritingTheNewFileFails) {
  StringConsole console("y\n");
  Result<void> r;
  {
    // The block ends the limit before the checks below. The result is declared outside it for that
    // reason.
    FileSizeLimit limit(4096);  // below the build's size: the write itself fails
    r = Update("ferroxctl", env(console));
  }

  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message,
              StartsWith("failed to write the file: Download it manually from: " + downloadURL() +
                         "\nwrite " + exe + ".update-"));
  EXPECT_THAT(r.error().message, ::testing::EndsWith(": File too large"));
  // The write failed while the build was arriving, yet both step lines are printed first: the
  // failure is kept and reported at its place among the steps.
  EXPECT_THAT(console.output(),
              HasSubstr("rename binary to " + exe + "_old\nwriting new file " + exe + "\n"));
  expectProgramUnchanged();
}

// What a hostile tools server sends is bounded: in size, and in time once
// nothing comes.
TEST_F(UpdateWithSandboxTrust, AnswersAreCappedAndStallsEndTheRequest) {
  server.setSwitches({.endlessAnswers = true});
  // Default limits allow 16 << 10 bytes, the 16384 in the message.
  auto big = http.get(schema, GetLimits{});
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().whileReading);
  EXPECT_EQ(big.error().message, "Get \"" + schema + "\": the answer is longer than 16384 bytes");

  std::size_t taken = 0;
  // With a sink the body isn't collected, but the cap still applies; 1 << 20 is the 1048576 in the
  // message.
  GetLimits streamed{.maxBody = 1 << 20, .sink = [&](std::string_view piece) {
                       taken += piece.size();
                       return true;
                     }};
  auto sunk = http.get(schema, streamed);
  ASSERT_FALSE(sunk);
  EXPECT_THAT(sunk.error().message, HasSubstr("longer than 1048576 bytes"));
  // The sink must not be handed anything beyond the cap, even though the transfer ends in an
  // error.
  EXPECT_LE(taken, std::size_t(1 << 20));

  server.setSwitches({.trickleAnswers = true});
  // Fewer than 100 bytes in one second counts as a stall here. The default of 30 seconds would
  // make the test slow.
  CurlGetter impatient(ca, Patience{.stallTime = std::chrono::seconds(1), .stallBytes = 100});
  auto stalled = impatient.get(schema, GetLimits{});
  ASSERT_FALSE(stalled);
  // The server had begun to answer, so this is a failure while reading, not one to connect.
  EXPECT_TRUE(stalled.error().whileReading);
  EXPECT_THAT(stalled.error().message, HasSubstr("Operation too slow"));
}

class CheckTest : public UpdateWithSandboxTrust {
 protected:
  void SetUp() override {
    UpdateWithSandboxTrust::SetUp();
    ferroxtest::spit(dir / "config/config.yaml", "iamUsername: operator\n");
  }
  // Times are stored in local time with the zone's abbreviation, so the expected "CEST" needs a
  // fixed zone.
  ferroxtest::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(CheckTest, RunsOncePerDayAndRecordsTheTimeFirst) {
  const auto now = clock.now();
  // The stored form has whole seconds and so does the fake clock, which makes the row at exactly
  // 24 hours a true test of the limit. Text that isn't a time, or no text, lets the check run.
  struct Case {
    std::string stored;
    bool runs;
  } cases[] = {
      {FormatCheckTime(now - std::chrono::hours(23)), false},
      {FormatCheckTime(now), false},
      {FormatCheckTime(now - std::chrono::hours(25)), true},
      {FormatCheckTime(now - std::chrono::hours(24)), true},
      {"not a time", true},
      {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ferroxtest::spit(dir / "config/config.yaml",
                     "iamUsername: operator\nlast_update_check: \"" + c.stored + "\"\n");
    std::string configAtFirstRequest;
    // Keeps the file as it was at the first request, which proves that the time was written before
    // the update asked the server anything. Set anew in each round, as it refers to that round's
    // variable.
    server.onRequest([&](const std::string&) {
      if (configAtFirstRequest.empty()) configAtFirstRequest = slurp(dir / "config/config.yaml");
    });
    // The server's list grows over the rounds, so a skipped check is seen by an unchanged length.
    const size_t before = server.requests().size();
    StringConsole console("n\n");

    auto r = Check("ferroxctl", env(console));

    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(config.get("iamUsername"), "operator");  // the file was read again
    if (c.runs) {
      EXPECT_EQ(config.get("last_update_check"), "Mon Aug 1 14:00:00 CEST 2022");
      EXPECT_THAT(configAtFirstRequest, HasSubstr("Mon Aug 1 14:00:00 CEST 2022"));
      EXPECT_THAT(console.output(), HasSubstr("Do you want to update ferroxctl? [Y/n]\n"));
    } else {
      EXPECT_EQ(server.requests().size(), before);
      EXPECT_EQ(console.output(), "");
      // A skipped check must leave the old time alone. Moving it forward would put off the next
      // check each time.
      EXPECT_EQ(config.get("last_update_check"), c.stored);
    }
    expectProgramUnchanged();
  }
}

TEST_F(CheckTest, DeclinedOrFailedUpdateStillCountsAsTheDaysCheck) {
  server.setSwitches({.failDownload = true});
  StringConsole console("y\n");
  // The download answers with an error status, so Check fails, but only after the time has been
  // recorded.
  EXPECT_FALSE(Check("ferroxctl", env(console)));
  EXPECT_THAT(slurp(dir / "config/config.yaml"), HasSubstr("Mon Aug 1 14:00:00 CEST 2022"));

  const size_t before = server.requests().size();
  // 23 hours later the recorded time still holds the check back, although "y" is waiting on the
  // console.
  clock.advance(std::chrono::hours(23));
  StringConsole later("y\n");
  EXPECT_TRUE(Check("ferroxctl", env(later)));
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(CheckTest, HostileToolsServerGetsAFewSecondsInAll) {
  server.setSwitches({.trickleAnswers = true});
  StringConsole console("y\n");
  Environment e = env(console);
  // Well below the getter's default stall time of 30 seconds, so the check's own deadline must be
  // what ends the request.
  e.checkTimeLimit = std::chrono::seconds(1);
  auto r = Check("ferroxctl", e);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message, StartsWith("could not get URL: Get \"" + schema + "\": "));
  EXPECT_THAT(r.error().message, HasSubstr("timed out"));
  // The time ran out before an address was known, so the operator saw neither the address nor the
  // question.
  EXPECT_EQ(console.output(), "");
  EXPECT_THAT(slurp(dir / "config/config.yaml"), HasSubstr("Mon Aug 1 14:00:00 CEST 2022"));
  expectProgramUnchanged();
}

TEST_F(CheckTest, ConfigurationProblemsStopTheCheck) {
  ferroxtest::spit(dir / "config/config.yaml", "key: [unclosed\n");
  StringConsole console("y\n");
  auto r = Check("ferroxctl", env(console));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message, StartsWith("could not read config: "));
  // A file that can't be parsed is left as it is, not overwritten with a new time.
  EXPECT_EQ(slurp(dir / "config/config.yaml"), "key: [unclosed\n");
  EXPECT_TRUE(server.requests().empty());

  ferroxtest::spit(dir / "config/config.yaml", "iamUsername: operator\n");
  Result<void> w;
  {
    // With a limit of zero not even one byte can be written, while reading isn't affected.
    FileSizeLimit limit(0);  // the configuration can be read but not written back
    w = Check("ferroxctl", env(console));
  }
  ASSERT_FALSE(w);
  EXPECT_THAT(w.error().message, StartsWith("could not update cache: write "));
  // The failed write must not cost the operator the settings already there.
  EXPECT_EQ(slurp(dir / "config/config.yaml"), "iamUsername: operator\n");
  // Both problems end the check before Update, so the server was asked nothing in either case.
  EXPECT_TRUE(server.requests().empty());
}

// Schema documents the tools server might publish, against a stub that only serves it.
class SchemaServer : public HttpGetter {
 public:
  explicit SchemaServer(std::expected<HttpAnswer, HttpFailure> answer)
      : answer_(std::move(answer)) {}
  // Gives the same answer for any address and ignores the limits, so the cap on the body plays no
  // part in these tests.
  std::expected<HttpAnswer, HttpFailure> get(const std::string&, const GetLimits&) override {
    return answer_;
  }

 private:
  std::expected<HttpAnswer, HttpFailure> answer_;
};

TEST(GetURL, FillsSchemaFromVariables) {
  // fail("") stands for any error, as the text isn't compared. "%%" comes out as a single percent
  // sign, and "version" isn't a known variable and becomes "asdf". In the last two rows the filled
  // text doesn't start with a slash: "ferroxctl/x" would turn the host into
  // "tools.exampleferroxctl".
  struct Case {
    std::string body;
    Result<std::string> want;
  } cases[] = {
      {R"({"url": "/%s/%s/%s", "vars": ["name", "OS", "ARCH"]})",
       "https://tools.example/ferroxctl/linux/amd64"},
      {R"({"url": "/%s/%s/%s/%s", "vars": ["ARCH", "version", "OS", "name"]})",
       "https://tools.example/amd64/asdf/linux/ferroxctl"},
      {R"({"url": "/static/100%%/%s", "vars": ["name"], "extra": 1})",
       "https://tools.example/static/100%/ferroxctl"},
      {R"({"url": "/latest", "vars": []})", "https://tools.example/latest"},
      {"<html>not json</html>", fail("")},
      {R"({"url": "/%s"})", fail("")},
      {R"({"url": "/%s", "vars": [1]})", fail("")},
      {R"(["/%s", ["name"]])", fail("")},
      {R"({"url": "/%s/%s", "vars": ["name"]})", fail("")},
      {R"({"url": "/%s", "vars": ["name", "OS"]})", fail("")},
      {R"({"url": "/%d", "vars": ["name"]})", fail("")},
      // Appended to the origin these would name another host.
      {R"({"url": "@elsewhere.example/%s", "vars": ["name"]})", fail("")},
      {R"({"url": "%s/x", "vars": ["name"]})", fail("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    SchemaServer stub(HttpAnswer{200, c.body});
    StringConsole console;
    ConfigStore config;
    FakeClock clock;
    // GetURL uses just the getter, the two addresses and the deadline; the other fields are there
    // to make the Environment complete.
    Environment env{console,
                    config,
                    clock,
                    stub,
                    "https://tools.example/url-schema.json",
                    "https://tools.example",
                    [] { return Result<std::string>("/nowhere"); }};
    auto got = GetURL("ferroxctl", env);
    if (c.want) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_FALSE(got) << *got;
    }
  }
}

TEST(GetURL, PassesTransportErrorsOnUnchangedAndIgnoresStatus) {
  StringConsole console;
  ConfigStore config;
  FakeClock clock;
  SchemaServer down(std::unexpected(HttpFailure{false, "Get \"x\": refused"}));
  Environment env{
      console, config, clock, down, "x", "https://t", [] { return Result<std::string>(""); }};
  auto r = GetURL("ferroxctl", env);
  ASSERT_FALSE(r);
  // No prefix is added at this level; Update puts "could not get URL" in front.
  EXPECT_EQ(r.error().message, "Get \"x\": refused");

  // The body is a usable schema, so the address is built in spite of the 404.
  SchemaServer notFound(HttpAnswer{404, R"({"url": "/%s", "vars": ["name"]})"});
  Environment env404{
      console, config, clock, notFound, "x", "https://t", [] { return Result<std::string>(""); }};
  EXPECT_EQ(GetURL("ferroxctl", env404), "https://t/ferroxctl");
}

TEST(Update, ChecksumThatBreaksOffIsAReadFailure) {
  // A stub: the schema answers, the checksum's body breaks off.
  class Server : public HttpGetter {
   public:
    std::expected<HttpAnswer, HttpFailure> get(const std::string& url, const GetLimits&) override {
      if (url.ends_with("url-schema.json")) return HttpAnswer{200, R"({"url": "/b", "vars": []})"};
      // The flag is true, which selects "could not read checksum" over the wording for a request
      // that got no answer.
      return std::unexpected(HttpFailure{true, "Get \"" + url + "\": transfer closed"});
    }
  } server;
  ferroxtest::TempDir dir;
  // The local digest is computed before the checksum is requested, so a readable file must exist
  // for the test to get that far.
  ferroxtest::spit(dir / "exe", "program");
  StringConsole console;
  ConfigStore config;
  FakeClock clock;
  Environment env{console, config, clock, server, "https://t/url-schema.json", "https://t", [&] {
                    return Result<std::string>(dir / "exe");
                  }};
  auto r = Update("ferroxctl", env);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "could not check if up-to-date (updating might resolve this issue): could not retreive "
            "remote checksum: could not read checksum from server: Get \"https://t/b.checksum\": "
            "transfer closed");
}

TEST(Names, AreThoseOfTheToolsServer) {
  // The names are fixed at compile time, so this holds for a Linux build on x86-64, and other
  // platforms would fail here.
  EXPECT_EQ(OSName(), "linux");
  EXPECT_EQ(ArchName(), "amd64");
}

}  // namespace
}  // namespace ferroxctl::updater
