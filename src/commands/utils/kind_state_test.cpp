/*
 * Checks the id lookup, the id listing and the type check shared by the kinds' states, on small
 * maps of group records. Each record's Identifier shows which entry a lookup returned, and the
 * type check is run both on a match and, in a death test, on a mismatch.
 */
#include "commands/utils/kind_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "entity/records.hpp"

namespace ferroxctl {
namespace {

std::shared_ptr<entity::KelGroup> group(const std::string& id) {
  auto g = std::make_shared<entity::KelGroup>();
  g->Identifier = id;
  return g;
}

TEST(KindState, NumberKeysAreFoundOnlyByTheirPlainDecimalForm) {
  // The expected order is numeric; sorted as text, 10 would come before 9.
  std::map<std::int64_t, std::shared_ptr<entity::KelGroup>> byNumber{
      {10, group("ten")}, {9, group("nine")}, {-1, group("minus one")}};
  EXPECT_EQ(idsOf(byNumber), (std::vector<std::string>{"-1", "9", "10"}));
  struct Case {
    std::string id;
    std::string found;  // "" for none
  } cases[] = {
      {"10", "ten"}, {"9", "nine"}, {"-1", "minus one"}, {"010", "ten"},
      {"+9", ""},    {" 9", ""},    {"9 ", ""},          {"9x", ""},
      {"", ""},      {"0x9", ""},   {"11", ""},          {"99999999999999999999", ""},
  };
  // Leading zeros are read over, so 010 finds 10, and a signed key takes a minus. A plus, a space
  // or leftover characters find nothing, and the twenty nines overflow 64 bits.
  for (const auto& c : cases) {
    auto r = recordWithId(byNumber, c.id);
    EXPECT_EQ(r ? dynamic_cast<entity::KelGroup&>(*r).Identifier : "", c.found) << c.id;
  }
}

TEST(KindState, TextKeysAreFoundExactlyAndListedInByteOrder) {
  std::map<std::string, std::shared_ptr<entity::KelGroup>> byName{
      {"b", group("b")}, {"B", group("B")}, {"a", group("a")}};
  EXPECT_EQ(idsOf(byName), (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_EQ(recordWithId(byName, "B"), byName["B"]);
  EXPECT_FALSE(recordWithId(byName, "A"));
  EXPECT_FALSE(recordWithId(byName, "b "));
  EXPECT_TRUE(idsOf(std::map<std::string, std::shared_ptr<entity::KelGroup>>{}).empty());
}

TEST(KindState, AnotherTypeThanTheKindsOwnStopsTheProgramWithTheMessage) {
  entity::KelGroup g;
  entity::ResourceData& record = g;
  EXPECT_EQ(&ownOrStop<entity::KelGroup>(record, "unused"), &g);
  // A const record needs a const target type, as dynamic_cast cannot drop the const.
  const entity::ResourceData& constant = g;
  EXPECT_EQ(&ownOrStop<const entity::KelGroup>(constant, "unused"), &g);
  EXPECT_DEATH(ownOrStop<entity::DistributionList>(record, "a list part was handed a group"),
               "^a list part was handed a group\n$");
}

}  // namespace
}  // namespace ferroxctl
