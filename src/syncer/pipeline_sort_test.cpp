/*
 * Checks the pipeline's free functions without building a pipeline: the order of planned changes,
 * the global question and the timing report. The confirmation tests feed the operator's input
 * through a StringConsole and let a recording opener take the place of the browser. They then
 * compare both the returned answer and the whole console text, so a changed word or a missing line
 * break fails them. Each case gets its own console and opener, which keeps output and opened paths
 * from leaking into the next one.
 */
#include <gtest/gtest.h>

#include <optional>

#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/opener.hpp"
#include "syncer/pipeline.hpp"
#include "testing/recording_opener.hpp"

namespace ferroxctl::syncer {
namespace {

using namespace std::chrono_literals;

// Fills in just the type and the id, because the order depends on nothing else.
std::shared_ptr<DiffAction> action(const char* type, const char* id) {
  auto a = std::make_shared<DiffAction>();
  a->Type = type;
  a->TargetSystemResourceId = id;
  return a;
}

// Turns the plan into texts such as "delete c", so that two plans compare by content and not by
// the addresses of their shared actions.
std::vector<std::string> order(const ResourceDataDiff& diff) {
  std::vector<std::string> out;
  for (const auto& a : diff) out.push_back(a->Type + " " + a->TargetSystemResourceId);
  return out;
}

TEST(SortDiff, DeletesFirstThenUpdatesCreatesMemberUpdatesThenOthersEachById) {
  ResourceDataDiff diff = {action("create", "b"), action("member-update", "a"),
                           action("delete", "c"), action("update", "a"),
                           action("create", "a"), action("rename", "a"),
                           action("create", "B"), action("create", "\xc3\xa9")};
  // Four creates show the byte order of ids: "B" (0x42) comes before "a" (0x61), and "é" comes
  // last because its first byte, 0xc3, counts as unsigned. A signed comparison would put it first.
  sortDiff(diff);
  EXPECT_EQ(order(diff),
            (std::vector<std::string>{"delete c", "update a", "create B", "create a", "create b",
                                      "create \xc3\xa9", "member-update a", "rename a"}));
}

// A line ending of either kind is dropped before the comparison, and a last line without one still
// counts. Other blanks are kept, so " y" refuses.
TEST(GlobalConfirmation, OnlyExactlyYConfirms) {
  const struct {
    const char* input;
    bool confirmed;
    const char* said;
  } cases[] = {
      {"y\n", true, "Changes will be executed\n"},
      {"y\r\n", true, "Changes will be executed\n"},
      {"y", true, "Changes will be executed\n"},
      {"Y\n", false, "Skipping execution of changes\n"},
      {"yes\n", false, "Skipping execution of changes\n"},
      {" y\n", false, "Skipping execution of changes\n"},
      {"\n", false, "Skipping execution of changes\n"},
  };
  for (const auto& c : cases) {
    StringConsole console(c.input);
    FakeClock clock;
    ferroxtest::RecordingOpener opener;
    auto answer = askGlobalConfirmation(SyncIo{console, clock, opener, ""}, "./tmp/r.html", {});
    // This tests that an answer was read at all; the answer itself is the value behind it,
    // compared on the next line.
    ASSERT_TRUE(answer) << c.input;
    EXPECT_EQ(*answer, c.confirmed) << c.input;
    EXPECT_EQ(opener.opened, std::vector<std::string>{"./tmp/r.html"});
    EXPECT_EQ(
        console.output(),
        std::string("Report has been opened in the browser, please check the report now.\n[y]: ") +
            c.said);
  }
}

// An empty line is a refusal, but input that has ended is an error: nobody was there to answer.
TEST(GlobalConfirmation, EndOfInputIsAnError) {
  StringConsole console("");
  FakeClock clock;
  ferroxtest::RecordingOpener opener;
  auto answer = askGlobalConfirmation(SyncIo{console, clock, opener, ""}, "./tmp/r.html", {});
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().message.find("end of input"), std::string::npos);
}

// The browser is a bonus: where it is not wanted or can't open the report,
// the operator learns where the report is (and why), and is still asked.
TEST(GlobalConfirmation, WithoutBrowserThePathIsPrintedAndTheQuestionComes) {
  const struct {
    const char* name;
    bool openReports;
    std::optional<Error> openerError;
    std::string shown;
  } cases[] = {
      {"not wanted", false, std::nullopt, "The report is at ./tmp/r.html\n"},
      {"opener not found", true, Error("Failed to start xdg-open: No such file or directory"),
       "The report could not be opened in the browser (Failed to start xdg-open: No such file or "
       "directory); it is at ./tmp/r.html\n"},
      {"opener failed", true, Error("xdg-open ended with status 3\n\x1b[2J"),
       "The report could not be opened in the browser (xdg-open ended with status 3\\n\\x1b[2J); "
       "it is at ./tmp/r.html\n"},
  };
  for (const auto& c : cases) {
    StringConsole console("y\n");
    FakeClock clock;
    ferroxtest::RecordingOpener opener;
    // With nullopt the opener reports success; an error makes it fail after recording the path.
    opener.error = c.openerError;
    ExecutorOptions options;
    options.OpenReports = c.openReports;
    auto answer =
        askGlobalConfirmation(SyncIo{console, clock, opener, ""}, "./tmp/r.html", options);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_TRUE(*answer) << c.name;
    // A failing opener is still tried once, whereas switched-off reports must not reach it.
    EXPECT_EQ(opener.opened.size(), c.openReports ? 1u : 0u) << c.name;
    // In the last case the opener's message holds a line break and an escape byte. Both must
    // appear as visible text, or they would break up the line or clear the operator's screen.
    EXPECT_EQ(console.output(), c.shown + "[y]: Changes will be executed\n") << c.name;
  }
}

TEST(TimingReport, StagesInOrderWithDurationTexts) {
  // Units follow the size of the duration: 3 min + 2250 ms is 182.25 s and reads 3m2.25s, 250400
  // µs reads 250.4ms, and zero reads 0s. The two Load entries stay separate.
  EXPECT_EQ(timingReportYaml({{"Load", 1500ms},
                              {"Load", 250400us},
                              {"Validate", 812us},
                              {"Diff", 3min + 2250ms},
                              {"Execute", 0ns}}),
            "-   stagetype: Load\n    executiontime: 1.5s\n"
            "-   stagetype: Load\n    executiontime: 250.4ms\n"
            "-   stagetype: Validate\n    executiontime: 812µs\n"
            "-   stagetype: Diff\n    executiontime: 3m2.25s\n"
            "-   stagetype: Execute\n    executiontime: 0s\n");
}

}  // namespace
}  // namespace ferroxctl::syncer
