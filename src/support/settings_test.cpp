/*
 * Checks that override files from a directory are layered over the built-in settings, and that bad
 * documents are refused.
 */
#include "support/settings.hpp"

#include <gtest/gtest.h>

#include "testing/process.hpp"

namespace ferroxctl {
namespace {

TEST(Settings, OverridesFromDirectoryApplyInNameOrder) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "10-a.json", R"({"peopleAddress": "127.0.0.1:1"})");
  // Sets the same key as the first file, so the result shows which one was applied last.
  ferroxtest::spit(dir / "20-b.json", R"({"peopleAddress": "127.0.0.1:2"})");
  ferroxtest::spit(dir / "notes.txt", "ignored");

  auto s = Settings::withOverrides(dir.path());

  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->peopleAddress, "127.0.0.1:2");
  EXPECT_EQ(s->resourcesAddress, Settings::builtIn().resourcesAddress);
}

TEST(Settings, UnknownOrMistypedOverrideIsRefused) {
  ferroxtest::TempDir dir;
  // In turn: a misspelt name, a number where text is needed, and a document that is not an object.
  for (const char* doc : {R"({"peopleAdress": "x"})", R"({"peopleAddress": 5})", "[1]"}) {
    ferroxtest::spit(dir / "s.json", doc);
    EXPECT_FALSE(Settings::withOverrides(dir / "s.json")) << doc;
  }
}

}  // namespace
}  // namespace ferroxctl
