#include "syncer/report_html.hpp"

#include <gtest/gtest.h>

#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

// A delete the kind only announces (KEL groups are never deleted) is not a
// deletion in the shipped report: neither counted nor warned about as one,
// not "will be deleted" before and not "✔ Success" after.
TEST(ChangeReportTemplate, AnnouncedDeletesAreNotDeletions) {
  const std::string templatePath =
      ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR") + "/templates/change-report.html";
  auto announced = std::make_shared<DiffAction>();
  announced->Type = DiffDelete;
  announced->TargetSystemResourceId = "morna-alt-projekt";
  announced->Data = ferroxtest::smb(1, "Old");
  announced->Announced = true;
  ReportObject report;
  report.Diff = {announced};
  for (bool executed : {false, true}) {
    if (executed) {
      announced->ExecutionResult = ExecutionSkipped;
      announced->Msg = "Announced, not executed";
    }
    auto page = HtmlReportGenerator(templatePath).Generate(report);
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(page->find("This object will be deleted"), std::string::npos) << executed;
    EXPECT_EQ(page->find("id=\"deletions\""), std::string::npos) << executed;
    EXPECT_NE(page->find("data-count=\"delete\"><span class=\"n\">0</span>"), std::string::npos);
    EXPECT_NE(page->find("data-count=\"announced\"><span class=\"n\">1</span>"), std::string::npos);
    EXPECT_NE(page->find("<strong>Announced, not executed:</strong>"), std::string::npos);
    EXPECT_EQ(page->find("✔"), std::string::npos) << executed;
    if (executed) {
      EXPECT_NE(page->find("\">Announced, not executed</span>"), std::string::npos) << *page;
      EXPECT_NE(page->find("data-count=\"skipped\"><span class=\"n\">1</span>"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace ferroxctl::syncer
