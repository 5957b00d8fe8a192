#include "syncer/report_html.hpp"

#include <gtest/gtest.h>

#include "testing/process.hpp"
#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

namespace mustache = kainjow::mustache;

mustache::data sample() {
  mustache::data d;
  d.set("Name", "<b>\"Tom\" & 'Jerry'</b>");
  d.set("Index", "6");
  mustache::data list{mustache::data::type::list};
  list.push_back("a<");
  list.push_back("b");
  d.set("Items", list);
  d.set("Flag", mustache::data::type::bool_false);
  return d;
}

TEST(StrictTemplate, RendersEscapedValuesSectionsAndInc) {
  auto out = renderStrictTemplate(
      "t",
      "<p title=\"{{Name}}\">{{Name}}</p>{{#Items}}[{{.}}]{{/Items}}{{^Flag}}no{{/Flag}} "
      "#{{#inc}}{{Index}}{{/inc}}",
      sample());
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out,
            "<p title=\"&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;\">"
            "&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;</p>[a&lt;][b]no #7");
}

TEST(StrictTemplate, RefusesWhatWouldLeaveABlankOrARawValue) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{{Nmae}}", "template: t: no value named \"Nmae\""},
      {"{{#Items}}{{Missing}}{{/Items}}", "template: t: no value named \"Missing\""},
      {"{{^Absent}}x{{/Absent}}", "template: t: no value named \"Absent\""},
      {"{{>partial}}", "template: t: no value named \"partial\""},
      {"{{#inc}}x{{Index}}{{/inc}}", "template: t: inc: \"x6\" is not an integer"},
      {"{{#Items}}", "template: t: Unclosed section \"Items\" at 0"},
  };
  for (const auto& c : cases) {
    auto out = renderStrictTemplate("t", c.text, sample());
    ASSERT_FALSE(out) << c.text;
    EXPECT_EQ(out.error().message, c.error) << c.text;
  }
  for (const char* raw : {"{{{Name}}}", "{{&Name}}", "{{=<% %>=}}<%Name%>"}) {
    auto out = renderStrictTemplate("t", raw, sample());
    ASSERT_FALSE(out) << raw;
    EXPECT_NE(out.error().message.find("escaped"), std::string::npos) << out.error().message;
  }
}

}  // namespace
}  // namespace ferroxctl::syncer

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
