/*
 * Checks names, modes and contents of report files written into a temporary directory. The clock
 * stands still, so repeated writes of one type want the same name and show the numbering. The
 * fixture creates "tmp/" because the writer does not, and the HTML tests put small templates of
 * their own beside it. Names hold local time, so tests that expect an exact name set TZ first.
 */
#include "syncer/report_writer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

namespace fs = std::filesystem;

class ReportWriter : public ::testing::Test {
 protected:
  // Members are built before this body runs, so dir already exists here.
  ReportWriter() { fs::create_directory(dir / "tmp"); }
  // The SyncIo refers to the fixture's console, clock and opener, so it must not outlive the
  // fixture.
  SyncIo io() { return SyncIo{console, clock, opener, dir.path()}; }

  ferroxtest::TempDir dir;
  StringConsole console;
  // 2022-08-01 12:05:09 UTC.
  FakeClock clock{std::chrono::system_clock::from_time_t(1659355509)};
  ferroxtest::RecordingOpener opener;
};

TEST_F(ReportWriter, FileNamesCarryLocalTimeAndZone) {
  const struct {
    const char* tz;
    const char* type;
    bool yaml;
    const char* name;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", "pre-execution", false,
       "tmp/2022-08-01T14:05:09+0200-pre-execution-report.html"},
      {"UTC", "post-execution", true, "tmp/2022-08-01T12:05:09+0000-post-execution-report.yaml"},
      {"<-0930>9:30", "pre-execution", true,
       "tmp/2022-08-01T02:35:09-0930-pre-execution-report.yaml"},
  };
  for (const auto& c : cases) {
    // POSIX zones count hours west of UTC, hence the turned sign: "<-0930>9:30" lies 9:30 behind,
    // so 12:05:09 becomes 02:35:09. The first zone is in summer time in August and gives 14:05:09.
    // tzset is needed because localtime_r may not reread TZ by itself.
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(reportFileName(io(), clock.now(), c.type, c.yaml), dir / c.name);
  }
  setenv("TZ", "UTC", 1);
  tzset();
  StringConsole console;
  EXPECT_EQ(reportFileName(SyncIo{console, clock, opener, ""}, clock.now(), "pre-execution", false),
            "./tmp/2022-08-01T12:05:09+0000-pre-execution-report.html");
}

TEST_F(ReportWriter, WritesWholeFilesReadableByAllAndNeverOverwritesOne) {
  setenv("TZ", "UTC", 1);
  tzset();
  auto big = std::make_shared<DiffAction>();
  big->Type = DiffCreate;
  big->TargetSystemResourceId = "1";
  big->Data = ferroxtest::smb(1, std::string(10000, 'x'));  // several buffers' worth
  const std::string stem = dir / "tmp/2022-08-01T12:05:09+0000-pre-execution-report";
  // The umask narrows a create mode only; a world-writable default must not
  // make the report writable by others, nor a strict one hide it.
  const struct {
    mode_t umask;
    ResourceDataDiff diff;
    std::string name;
  } cases[] = {
      {000, {big}, stem + ".yaml"},
      {027, {}, stem + "-2.yaml"},
      {077, {}, stem + "-3.yaml"},
  };
  for (const auto& c : cases) {
    // The umask belongs to the whole process, so it is put back right after the write, before a
    // failing ASSERT can leave the test.
    const mode_t old = umask(c.umask);
    auto name = writeReportToFile(io(), true, "pre-execution", c.diff, {});
    umask(old);
    ASSERT_TRUE(name) << name.error().message;
    EXPECT_EQ(*name, c.name);
    struct stat st {};
    ASSERT_EQ(stat(name->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << c.name;
  }
  // Only the first case had a record; had a later, empty report replaced it, the long text would
  // be gone.
  EXPECT_NE(ferroxtest::slurp(stem + ".yaml").find(std::string(10000, 'x')), std::string::npos)
      << "the first report of the second is kept";
  EXPECT_EQ(ferroxtest::slurp(stem + "-2.yaml"), "[]\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "tmp")) names.push_back(e.path().filename());
  EXPECT_EQ(names.size(), 3u) << "no temporary file is left beside them";
}

TEST_F(ReportWriter, HtmlSeesWarningsAndWhetherAChangeFailed) {
  // The template prints one word for the error flag and one bracket for each warning. The plain
  // {{Msg}} tag escapes HTML, so "<b>" comes out as "&lt;b&gt;".
  ferroxtest::spit(dir / "templates/change-report.html",
                   "{{#HasErrors}}errors{{/HasErrors}}{{^HasErrors}}clean{{/HasErrors}} "
                   "{{#Warnings}}[{{TargetSystemResourceId}}: {{Msg}}]{{/Warnings}}");
  auto ok = std::make_shared<DiffAction>();
  ok->Type = DiffMemberUpdate;
  ok->ExecutionResult = ExecutionSuccess;
  auto failed = std::make_shared<DiffAction>(*ok);
  failed->ExecutionResult = ExecutionError;
  const std::vector<ProcessingWarning> warnings = {{"no owner <b>", "7"}};
  const struct {
    ResourceDataDiff diff;
    const char* page;
  } cases[] = {
      {{ok}, "clean [7: no owner &lt;b&gt;]"},
      {{ok, failed}, "errors [7: no owner &lt;b&gt;]"},
  };
  for (const auto& c : cases) {
    // Both cases fall in the same second, so the second page gets a numbered name; reading *name
    // finds the right one.
    auto name = writeReportToFile(io(), false, "post-execution", c.diff, warnings);
    ASSERT_TRUE(name) << name.error().message;
    EXPECT_EQ(ferroxtest::slurp(*name), c.page);
  }
}

TEST_F(ReportWriter, Failures) {
  ferroxtest::spit(dir / "templates/change-report.html", "{{Nonsense}}");
  auto bad = writeReportToFile(io(), false, "pre-execution", {}, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(
      bad.error().message,
      "Failed to generate report: template: change-report.html: no value named \"Nonsense\"\n");
  fs::remove_all(dir / "tmp");
  // YAML is asked for here because the HTML template is still broken and would fail before the
  // write is reached.
  auto missing = writeReportToFile(io(), true, "pre-execution", {}, {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("Failed to write report file: open " +
                                                  dir.path() + "/tmp/"));
  EXPECT_TRUE(missing.error().message.ends_with(": No such file or directory\n"));
  EXPECT_FALSE(fs::exists(dir / "tmp")) << "tmp is not created";
}

}  // namespace
}  // namespace ferroxctl::syncer
