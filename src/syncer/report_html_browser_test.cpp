// The shipped change report, rendered and loaded in a real browser (headless
// Chromium on local files only). Screenshots are kept under the build
// directory's test-artefacts/ for a person to look at.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "syncer/report_html.hpp"
#include "testing/chromium.hpp"
#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The id goes into both the resource id and the email, so two actions with the same id describe
// the same mailbox. Only a member update is left without a record, and its name argument is then
// unused.
std::shared_ptr<DiffAction> action(const char* type, std::int64_t id, const std::string& name) {
  auto a = std::make_shared<DiffAction>();
  a->Type = type;
  a->TargetSystemResourceId = std::to_string(id);
  a->Email = fmt::format("smb{}@morna.example", id);
  if (std::string(type) != DiffMemberUpdate) a->Data = ferroxtest::smb(id, name, {"alice", "bob"});
  return a;
}

// A plan with every kind of change, as the pipeline sorts it.
ReportObject samplePlan(bool executed) {
  // This string goes into both the record's name and the changelog's new value, so the escaped
  // form should turn up at least twice in the page.
  const std::string evil = "<script>alert(1)</script> Board";
  auto del1 = action(DiffDelete, 11, "Old club");
  auto del2 = action(DiffDelete, 12, "Archive");
  auto update = action(DiffUpdate, 21, evil);
  // The three entries cover both values present, no old value and no new value. The null old value
  // of the added alias is what the page has to show as "(none)".
  update->Changelog =
      Changelog{{ChangeUpdate, {"MailBase", "DisplayName"}, "Board", evil},
                {ChangeCreate, {"MailBase", "EmailAliases", "0"}, nullptr, "board@morna.example"},
                {ChangeDelete, {"MailBase", "EmailAliases", "1"}, "old@morna.example", nullptr}};
  auto create1 = action(DiffCreate, 31, "Choir");
  auto create2 = action(DiffCreate, 32, "Orchestra");
  auto members = action(DiffMemberUpdate, 21, "");
  members->MembersToAdd = Strings{"carol", "dave"};
  members->MembersToRemove = Strings{"erin"};
  auto onlyAdd = action(DiffMemberUpdate, 31, "");
  onlyAdd->MembersToAdd = Strings{"frank"};
  ReportObject r;
  // Seven actions: two deletions, one update, two creations and two member updates. The order is
  // set by hand here, and the test relies on deletions standing before the update.
  r.Diff = {del1, del2, update, create1, create2, members, onlyAdd};
  r.Warnings = {{"owner group \"ghost\" does not exist <b>", "21"},
                {"input file names no org key", ""}};
  r.GenerateTime = std::chrono::system_clock::from_time_t(1659355509);
  // Every action is first marked as a success, then two are overwritten, which leaves 7 - 2 = 5
  // successes, one skipped and one error.
  if (executed) {
    for (const auto& a : r.Diff) a->ExecutionResult = ExecutionSuccess;
    del2->ExecutionResult = ExecutionSkipped;
    del2->Msg = "User did not confirm execution";
    create2->ExecutionResult = ExecutionError;
    create2->Msg =
        "Execution of action {create 32 …} failed: failed to create resource. Original error "
        "message "
        "was queue full.\n";
    // The flag is set by hand because this plan goes straight to the generator, without
    // writeReportToFile, which would derive it from the outcomes.
    r.HasErrors = true;
  }
  return r;
}

// Runs the browser under a 120 second limit, so a hung process fails the test instead of blocking
// it. The check is an EXPECT because GoogleTest's ASSERT macros need a function returning void;
// the output is returned even after a failure.
std::string chromium(const std::string& profile, std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "120"};
  auto browser = ferroxtest::headlessChromium(profile);
  argv.insert(argv.end(), browser.begin(), browser.end());
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = ferroxtest::runProcess(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The name is pasted into the pattern unescaped, so it must hold no regex special characters. A
// count that is absent gives "(missing)", which keeps it distinct from a shown zero.
std::string countOf(const std::string& dom, const std::string& name) {
  std::smatch m;
  std::regex re("data-count=\"" + name + "\"><span class=\"n\">([0-9]+)</span>");
  return std::regex_search(dom, m, re) ? m[1].str() : "(missing)";
}

TEST(ChangeReportInBrowser, ShowsCountsWarningsDeletionsAndFailures) {
  const std::string templatePath =
      ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/templates/change-report.html";
  // The raw template is searched before anything is filled in, so the check covers the page's own
  // markup and not the report's values.
  EXPECT_EQ(ferroxtest::slurp(templatePath).find("://"), std::string::npos)
      << "the page must not load anything";
  // Beside the sandbox state, that is in the build directory.
  const fs::path artefacts =
      fs::path(ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE")).parent_path() / "test-artefacts";
  fs::create_directories(artefacts);
  // One profile directory serves all four browser runs: a DOM dump and a screenshot for each of
  // the two plans.
  ferroxtest::TempDir profile;

  for (bool executed : {false, true}) {
    const std::string stem =
        executed ? "change-report-post-execution" : "change-report-pre-execution";
    auto page = HtmlReportGenerator(templatePath).Generate(samplePlan(executed));
    ASSERT_TRUE(page) << page.error().message;
    const fs::path html = artefacts / (stem + ".html");
    ferroxtest::spit(html, *page);

    // The dump is the DOM written out again by the browser, not the generated file. Text therefore
    // appears with "<" as "&lt;" but with plain double quotes, which is why the warning below is
    // matched with unescaped quotes around ghost.
    const std::string dom = chromium(profile.path(), {"--dump-dom", "file://" + html.string()});
    // An incomplete page ends the test here, before the many checks below could fail for the same
    // reason.
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;
    EXPECT_EQ(countOf(dom, "delete"), "2");
    EXPECT_EQ(countOf(dom, "update"), "1");
    EXPECT_EQ(countOf(dom, "create"), "2");
    EXPECT_EQ(countOf(dom, "member-update"), "2");
    // The display name is text on the page, never markup: the only script is the template's own.
    EXPECT_EQ(occurrences(dom, "<script"), 1u);
    EXPECT_GE(occurrences(dom, "&lt;script&gt;alert(1)&lt;/script&gt; Board"), 2u);
    EXPECT_NE(dom.find("owner group \"ghost\" does not exist &lt;b&gt;"), std::string::npos);
    // Warnings and deletions come before the first change.
    const size_t firstChange = dom.find("<article");
    EXPECT_LT(dom.find("id=\"warnings\""), firstChange);
    EXPECT_LT(dom.find("id=\"deletions\""), firstChange);
    // Compares the first deletion with the first update, so it holds the order of the groups, not
    // of every single change.
    EXPECT_LT(dom.find("data-type=\"delete\""), dom.find("data-type=\"update\""));
    EXPECT_NE(dom.find("<td class=\"before\"><span class=\"none\">(none)</span></td>"),
              std::string::npos);
    EXPECT_NE(dom.find("<li>carol</li><li>dave</li>"), std::string::npos);
    EXPECT_NE(dom.find("<li>erin</li>"), std::string::npos);
    if (executed) {
      // The outcome counts add up to the seven planned actions: 5 + 1 + 1.
      EXPECT_EQ(countOf(dom, "success"), "5");
      EXPECT_EQ(countOf(dom, "error"), "1");
      EXPECT_EQ(countOf(dom, "skipped"), "1");
      EXPECT_NE(dom.find("id=\"failures\""), std::string::npos);
      EXPECT_NE(dom.find("class=\"change create failed\""), std::string::npos);
      EXPECT_NE(dom.find("failed to create resource. Original error message was queue full."),
                std::string::npos);
    } else {
      EXPECT_EQ(dom.find("id=\"counts-by-outcome\""), std::string::npos)
          << "no outcomes before execution";
      EXPECT_EQ(dom.find("id=\"failures\""), std::string::npos);
    }
    const fs::path png = artefacts / (stem + ".png");
    // Artefacts survive between runs, so an old screenshot has to go first; otherwise it could
    // satisfy the check below when the browser wrote nothing.
    fs::remove(png);
    chromium(profile.path(), {"--hide-scrollbars", "--window-size=1280,3000",
                              "--screenshot=" + png.string(), "file://" + html.string()});
    EXPECT_TRUE(fs::exists(png) && fs::file_size(png) > 10000) << png;
  }
}

}  // namespace
}  // namespace ferroxctl::syncer
