/*
 * Checks how override files change the built-in settings: the order in which they apply, the
 * documents that are refused and the limits of the waits. Each test writes JSON into its own
 * temporary directory and inspects what withOverrides returns. None calls setSettings, so the
 * process's own settings stay as they are.
 */
#include "support/settings.hpp"

#include <gtest/gtest.h>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

TEST(Settings, OverridesFromDirectoryApplyInNameOrder) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "10-a.json", R"({"peopleAddress": "127.0.0.1:1"})");
  ferroxtest::spit(dir / "20-b.json", R"({"peopleAddress": "127.0.0.1:2"})");
  // Not JSON, so the load would fail if files without the .json ending were read too.
  ferroxtest::spit(dir / "notes.txt", "ignored");

  auto s = Settings::withOverrides(dir.path());

  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->peopleAddress, "127.0.0.1:2");
  // A setting that neither file names keeps its built-in value.
  EXPECT_EQ(s->resourcesAddress, Settings::builtIn().resourcesAddress);
}

TEST(Settings, UnknownOrMistypedOverrideIsRefused) {
  ferroxtest::TempDir dir;
  // Each document fails at a different check: an unknown name, a value that is not a string, and a
  // top level that is not an object.
  for (const char* doc : {R"({"peopleAdress": "x"})", R"({"peopleAddress": 5})", "[1]"}) {
    ferroxtest::spit(dir / "s.json", doc);
    EXPECT_FALSE(Settings::withOverrides(dir / "s.json")) << doc;
  }
}

// The waits take whole seconds; a poll needs at least one, so a deployment
// cannot make the tool ask the provisioning service without pause.
TEST(Settings, WaitsAreWholeSeconds) {
  ferroxtest::TempDir dir;
  struct Case {
    const char* doc;
    bool ok;
    // The default for `opener` equals the built-in 3 s, so only cases that override it, or are
    // refused, can differ.
    std::chrono::seconds poll, settle, opener{3};
  } cases[] = {
      {R"({})", true, std::chrono::seconds(5), std::chrono::seconds(5)},
      {R"({"ferroxPollSeconds": "1", "mailboxSettleSeconds": "0"})", true, std::chrono::seconds(1),
       std::chrono::seconds(0)},
      {R"({"openerSettleSeconds": "0"})", true, std::chrono::seconds(5), std::chrono::seconds(5),
       std::chrono::seconds(0)},
      {R"({"openerSettleSeconds": "600"})", true, std::chrono::seconds(5), std::chrono::seconds(5),
       std::chrono::seconds(600)},
      {R"({"openerSettleSeconds": "0.5"})", false, {}, {}},
      {R"({"ferroxPollSeconds": "0"})", false, {}, {}},
      {R"({"ferroxPollSeconds": "1.5"})", false, {}, {}},
      {R"({"mailboxSettleSeconds": "-1"})", false, {}, {}},
      {R"({"mailboxSettleSeconds": "5s"})", false, {}, {}},
      {R"({"mailboxSettleSeconds": ""})", false, {}, {}},
  };
  for (const auto& c : cases) {
    ferroxtest::spit(dir / "s.json", c.doc);
    auto s = Settings::withOverrides(dir / "s.json");
    // Must end the test on a mismatch, since the lines below read either the error or the value.
    ASSERT_EQ(s.has_value(), c.ok) << c.doc;
    if (!c.ok) {
      // Looks at the message so that a refusal for another reason, such as a misspelt name, does
      // not pass.
      EXPECT_NE(s.error().message.find("whole number of seconds"), std::string::npos) << c.doc;
      continue;
    }
    EXPECT_EQ(settingSeconds(s->ferroxPollSeconds), c.poll) << c.doc;
    EXPECT_EQ(settingSeconds(s->mailboxSettleSeconds), c.settle) << c.doc;
    EXPECT_EQ(settingSeconds(s->openerSettleSeconds), c.opener) << c.doc;
  }
}

}  // namespace
}  // namespace ferroxctl
