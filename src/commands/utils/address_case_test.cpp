/*
 * Checks that a differ wrapped in AddressCaseBlindDiffer reports no change for addresses that
 * differ in letter case alone, yet still reports real ones. Each row alters a copy of one existing
 * list and names the fields in which changes must be found. A second test takes records without
 * addresses, where letter case still counts.
 */
#include "commands/utils/address_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "support/text.hpp"
#include "syncer/differ.hpp"

namespace ferroxctl {
namespace {

using Strings = std::vector<std::string>;

std::string joined(const std::vector<std::string>& path) { return join(path, "."); }

TEST(AddressCaseBlindDiffer, ADifferenceInTheCaseOfAnAddressAloneIsNoChange) {
  entity::DistributionList current;
  current.KelName = "morna-dbl-7";
  current.Identifier = 7;
  current.Email = "board7@morna.example";
  current.EmailAliases = {"vorstand7@morna.example", "bv7@morna.example"};
  current.DisplayName = "Board (MORNA)";
  // The anchors set MailBase.Email apart from MailBase.EmailAliases, which begins with the same
  // letters.
  AddressCaseBlindDiffer differ(syncer::NewDiffResourceImpl(
      {"^MailBase.Email$", "^MailBase.EmailAliases$", "MailBase.DisplayName"}));
  struct Case {
    const char* name;
    std::function<void(entity::DistributionList&)> desired;
    std::set<std::string> changedPaths;  // the first two path elements of the changes
  };
  for (const auto& k : std::vector<Case>{
           {"same", [](entity::DistributionList&) {}, {}},
           {"addresses in capitals, aliases in another order",
            [](entity::DistributionList& l) {
              l.Email = "Board7@MORNA.example";
              l.EmailAliases = {"BV7@morna.example", "Vorstand7@Morna.example"};
            },
            {}},
           {"one alias in capitals, one replaced",
            [](entity::DistributionList& l) {
              // Only bv7 to bv77 is a real change; Vorstand7 is the existing alias in other
              // letters.
              l.EmailAliases = {"Vorstand7@morna.example", "bv77@morna.example"};
            },
            {"MailBase.EmailAliases"}},
           {"another address and a name in capitals",
            [](entity::DistributionList& l) {
              // Case is overlooked in addresses only, so the display name counts as changed though
              // its letters are the same.
              l.Email = "board77@morna.example";
              l.DisplayName = "BOARD (MORNA)";
            },
            {"MailBase.Email", "MailBase.DisplayName"}},
       }) {
    SCOPED_TRACE(k.name);
    entity::DistributionList desired = current;
    k.desired(desired);
    auto changes = differ.Diff(current, desired);
    ASSERT_TRUE(changes) << changes.error().message;
    std::set<std::string> paths;
    // Changes inside one field share their first two path elements, so several changed aliases
    // count once in the set. Every path must have at least two elements here.
    for (const auto& c : *changes) paths.insert(joined({c.Path.begin(), c.Path.begin() + 2}));
    EXPECT_EQ(paths, k.changedPaths);
  }
  EXPECT_EQ(current.Email, "board7@morna.example") << "the existing record is left as it is";
}

TEST(AddressCaseBlindDiffer, RecordsWithoutAddressesAreComparedAsTheyAre) {
  entity::KelGroup current, desired;
  current.KelName = desired.KelName = "morna-vs";
  // The two descriptions differ in the case of one letter, which must come out as exactly one
  // change.
  current.KelDescription = "board";
  desired.KelDescription = "Board";
  AddressCaseBlindDiffer differ(syncer::NewDiffResourceImpl({"KelFields.KelDescription"}));
  auto changes = differ.Diff(current, desired);
  ASSERT_TRUE(changes) << changes.error().message;
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ(changes->front().To, "Board");
}

}  // namespace
}  // namespace ferroxctl
