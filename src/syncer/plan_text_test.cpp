/*
 * Checks the plan text as a whole and then its cut lists. The first test compares the complete
 * output, so wording, padding, order and line ends are all pinned. The second searches for
 * fragments that end in a line break, which proves that the "more" note closes the line.
 */
#include "syncer/plan_text.hpp"

#include <gtest/gtest.h>

#include "testing/sync_test_kind.hpp"

namespace ferroxctl::syncer {
namespace {

using ferroxtest::smb;
using Strings = std::vector<std::string>;

std::shared_ptr<DiffAction> planned(const char* type, const std::string& id,
                                    const std::string& email = "") {
  auto a = std::make_shared<DiffAction>();
  a->Type = type;
  a->TargetSystemResourceId = id;
  a->Email = email;
  return a;
}

// One change of each counted type plus an announced delete, so each part of the counts line except
// the one for other types appears.
TEST(PlanText, CountsThenOneLinePerChange) {
  auto update = planned(DiffUpdate, "morna-dbl-7", "board7@morna.example");
  // The record is what lets isSecretPath tell the fields apart; without it the two MailBase values
  // would be expected as hidden too.
  update->Data = smb(7, "Board Team");
  // The three changes cover a plain old and new value, a null old value shown as (none), and a
  // secret hidden on both sides.
  update->Changelog = Changelog{{ChangeUpdate, {"MailBase", "DisplayName"}, "Board", "Board Team"},
                                {ChangeCreate, {"MailBase", "EmailAliases", "1"}, nullptr, "v@x"},
                                {ChangeUpdate, {"MailboxBase", "AdPassword"}, "old", "s3cret"}};
  auto members = planned(DiffMemberUpdate, "morna-dbl-7");
  members->MembersToAdd = Strings{"alice", "Ødegaard"};
  // An escape sequence that would clear a terminal has to come out as the visible text \x1b, while
  // the non-ASCII letter in the added member stays as it is.
  members->MembersToRemove = Strings{"bob\x1b[2J"};
  auto announced = planned(DiffDelete, "morna-kel-x");
  announced->Announced = true;
  ResourceDataDiff diff = {planned(DiffDelete, "morna-dbl-1", "old1@morna.example"), announced,
                           update, planned(DiffCreate, "morna-dbl-8"), members};
  EXPECT_EQ(planText(diff),
            "Plan: 1 to delete, 1 to update, 1 to create, 1 member updates, 1 announced, not "
            "executed\n"
            "  delete         morna-dbl-1 (old1@morna.example)\n"
            "  delete         morna-kel-x — announced, not executed\n"
            "  update         morna-dbl-7 (board7@morna.example)  MailBase.DisplayName: \"Board\" "
            "→ \"Board Team\", MailBase.EmailAliases.1: (none) → \"v@x\", "
            "MailboxBase.AdPassword: <hidden> → <hidden>\n"
            "  create         morna-dbl-8\n"
            "  member-update  morna-dbl-7  +alice +Ødegaard -bob\\x1b[2J\n");
  EXPECT_EQ(planText({}), "");
}

TEST(PlanText, LongListsAreCut) {
  auto members = planned(DiffMemberUpdate, "g");
  members->MembersToAdd = Strings{};
  // 14 members against a limit of 10 leave 4 hidden.
  for (int i = 1; i <= 14; ++i) members->MembersToAdd->push_back("m" + std::to_string(i));
  auto update = planned(DiffUpdate, "u");
  update->Data = smb(1, "x");
  update->Changelog = Changelog{};
  // 7 changes against a limit of 5: indexes 0 to 4 are shown, so the path ending in 4 is the last
  // one before "and 2 more".
  for (int i = 0; i < 7; ++i)
    update->Changelog->push_back({ChangeCreate,
                                  {"MailBase", "EmailAliases", std::to_string(i)},
                                  nullptr,
                                  "a" + std::to_string(i)});
  const std::string text = planText({update, members});
  EXPECT_NE(
      text.find("  member-update  g  +m1 +m2 +m3 +m4 +m5 +m6 +m7 +m8 +m9 +m10 … and 4 more\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("MailBase.EmailAliases.4: (none) → \"a4\" … and 2 more\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace ferroxctl::syncer
