/*
 * Covers decoding of the tags text, lookup by key, and loading from a file. The first three tests
 * work on inline YAML without a client; the last writes files into a temporary directory and makes
 * a client for a local address, but calls nothing on it.
 */
#include "manager/resource_manager.hpp"

#include <gtest/gtest.h>

#include "servis/rud/resources/client.hpp"
#include "testing/process.hpp"

namespace ferroxctl {
namespace {

using Names = std::vector<std::string>;

TEST(Tags, KeysMatchWithoutRegardToCaseAndUnknownKeysAreIgnored) {
  auto tags = parseTags(R"(
- tagKey: board
  displayName: Board
  members: [morna-vs, morna-vs-fin]
  colour: blue
- TAGKEY: loose
  Members:
    - morna-it
- tagkey: ignored-when-exact-exists
  tagKey: exact
- tagKey: nobody
)");
  ASSERT_TRUE(tags) << tags.error().message;
  ASSERT_EQ(tags->size(), 4u);
  EXPECT_EQ((*tags)[0].DisplayName, "Board");
  EXPECT_EQ((*tags)[1].TagKey, "loose");
  EXPECT_EQ((*tags)[1].Members, Names{"morna-it"});
  // The looser spelling stands first in this entry, so taking the first match would give
  // "ignored-when-exact-exists".
  EXPECT_EQ((*tags)[2].TagKey, "exact");
  EXPECT_TRUE((*tags)[3].Members.empty());
  EXPECT_TRUE(parseTags("")->empty());
}

TEST(Tags, FilesThatDoNotDecodeAreRefused) {
  // One text for each refusal: a mapping at the top, an entry that is a list, a tagKey that is a
  // list, members given as a single text, and a syntax error.
  for (const char* text : {"tagKey: not-a-list", "- [a, b]", "- tagKey: [x]", "- members: one",
                           "- tagKey: 'unterminated"})
    EXPECT_FALSE(parseTags(text)) << text;
}

TEST(Tags, ResolvingUsesTheFirstEntryOfAKey) {
  // A null client is enough because resolving does not touch it; client() must not be called on
  // this manager.
  ResourceManager manager(nullptr, *parseTags(R"(
- {tagKey: events, members: [morna-ev-fest, morna-ev-talks]}
- {tagKey: events, members: [other]}
- {tagKey: empty}
)"));
  EXPECT_EQ(*manager.ResolveTagsToGroupNames("events"),
            (Names{"groups/morna-ev-fest", "groups/morna-ev-talks"}));
  EXPECT_EQ(*manager.ResolveTagsToGroupNames("empty"), Names{});
  // Tag keys are compared exactly, unlike the field names of the YAML.
  auto missing = manager.ResolveTagsToGroupNames("Events");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Tag with name Events was not found.\n");
}

TEST(Tags, NewResourceManagerReadsTheFileAndReturnsItsErrorsUnchanged) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "tags.yaml", "- {tagKey: it, members: [morna-it]}\n");
  auto made = NewResourceManager("127.0.0.1:1", dir / "tags.yaml");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*(*made)->ResolveTagsToGroupNames("it"), Names{"groups/morna-it"});
  EXPECT_FALSE(NewResourceManager("127.0.0.1:1", dir / "absent.yaml"));
  // Valid YAML of the wrong shape, so the error comes from the list check and not from the YAML
  // parser.
  ferroxtest::spit(dir / "bad.yaml", "{not: a list}\n");
  auto bad = NewResourceManager("127.0.0.1:1", dir / "bad.yaml");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "the tags file is not a list of tags");
}

}  // namespace
}  // namespace ferroxctl
