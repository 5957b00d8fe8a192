/*
 * Checks report names and contents by writing real files into a temporary directory under a fixed
 * clock. Because the clock stands still, the names are predictable and two reports of one type
 * collide, which the overwrite test uses. The tests that compare names set TZ themselves, since
 * local time is part of the name.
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

// The temporary directory is a member, so it exists before the constructor body adds "tmp" to it.
// io() builds a new SyncIo on each call, but its references lead to the fixture's own console,
// clock and opener, which must outlive it.
class ReportWriter : public ::testing::Test {
 protected:
  ReportWriter() { fs::create_directory(dir / "tmp"); }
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
    // TZ is process-wide, and localtime_r need not notice a change to it, so tzset has to follow
    // each setenv. POSIX offsets count westwards: "<-0930>9:30" is nine and a half hours behind
    // UTC, turning 12:05:09 into 02:35:09.
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(reportFileName(io(), clock.now(), c.type, c.yaml), dir / c.name);
  }
  setenv("TZ", "UTC", 1);
  tzset();
  StringConsole console;
  // An empty work directory becomes ".", hence the leading "./" in the expected name.
  EXPECT_EQ(reportFileName(SyncIo{console, clock, opener, ""}, clock.now(), "pre-execution", false),
            "./tmp/2022-08-01T12:05:09+0000-pre-execution-report.html");
}

TEST_F(ReportWriter, WritesWithModeAndOverwritesWithinTheSecond) {
  setenv("TZ", "UTC", 1);
  tzset();
  // The umask also belongs to the whole process. It is put back after the second write.
  const mode_t old = umask(027);
  auto big = std::make_shared<DiffAction>();
  big->Type = DiffCreate;
  big->TargetSystemResourceId = "1";
  // The name alone exceeds two 4096-byte chunks, so finding it unbroken in the file shows that the
  // pieces were joined in order.
  big->Data = ferroxtest::smb(1, std::string(10000, 'x'));  // several buffers' worth
  auto first = writeReportToFile(io(), true, "pre-execution", {big}, {});
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, dir / "tmp/2022-08-01T12:05:09+0000-pre-execution-report.yaml");
  EXPECT_NE(ferroxtest::slurp(*first).find(std::string(10000, 'x')), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);

  // An empty diff renders as the short text "[]", so any remains of the long first report would
  // show up.
  auto second = writeReportToFile(io(), true, "pre-execution", {}, {});
  umask(old);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(ferroxtest::slurp(*second), "[]\n") << "emptied, not appended to";
}

TEST_F(ReportWriter, HtmlSeesWarningsAndWhetherAChangeFailed) {
  ferroxtest::spit(dir / "templates/change-report.html",
                   "{{#HasErrors}}errors{{/HasErrors}}{{^HasErrors}}clean{{/HasErrors}} "
                   "{{#Warnings}}[{{TargetSystemResourceId}}: {{Msg}}]{{/Warnings}}");
  auto ok = std::make_shared<DiffAction>();
  ok->Type = DiffMemberUpdate;
  ok->ExecutionResult = ExecutionSuccess;
  // A copy, so marking it as failed leaves the first action successful for the case without
  // errors.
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
    auto name = writeReportToFile(io(), false, "post-execution", c.diff, warnings);
    ASSERT_TRUE(name) << name.error().message;
    EXPECT_EQ(ferroxtest::slurp(*name), c.page);
  }
}

TEST_F(ReportWriter, Failures) {
  // The template names a value the report does not have, so the render fails and no file is
  // opened.
  ferroxtest::spit(dir / "templates/change-report.html", "{{Nonsense}}");
  auto bad = writeReportToFile(io(), false, "pre-execution", {}, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(
      bad.error().message,
      "Failed to generate report: template: change-report.html: no value named \"Nonsense\"\n");
  // YAML needs no template, so this call gets past rendering and fails at the open.
  fs::remove_all(dir / "tmp");
  auto missing = writeReportToFile(io(), true, "pre-execution", {}, {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("Failed to write report file: open " +
                                                  dir.path() + "/tmp/"));
  EXPECT_TRUE(missing.error().message.ends_with(": No such file or directory\n"));
  EXPECT_FALSE(fs::exists(dir / "tmp")) << "tmp is not created";
}

}  // namespace
}  // namespace ferroxctl::syncer
