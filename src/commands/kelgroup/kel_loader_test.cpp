#include "commands/kelgroup/kel_loader.hpp"

#include <gtest/gtest.h>

#include "commands/kelgroup/processing_state.hpp"
#include "manager/connections.hpp"
#include "manager/directory.hpp"
#include "manager/kel_group_manager.hpp"
#include "openapi/iam/client.hpp"
#include "support/settings.hpp"
#include "testing/command_context.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxctl::kelgroup {
namespace {

using Names = std::vector<std::string>;

// The shared sandbox directory holds the institution groups of an earlier
// sync: among them morna-it-admin, which is on the ignore list.
TEST(KelgroupCurrent, InstitutionGroupsWithoutTheIgnoredOnes) {
  setSettings(ferroxtest::sandboxSettings());
  auto slapd = ferroxtest::sharedSlapd();
  auto ad = getAdConnection(slapd.adUsername, slapd.adPassword);
  ASSERT_TRUE(ad) << ad.error().message;
  KelGroupManager manager(std::move(*ad), nullptr, ferroxtest::unreadWait().console);

  auto state = KelLoader(manager, ignoredGroups()).Load();
  ASSERT_TRUE(state) << state.error().message;
  EXPECT_EQ((*state)->Type(), "kelgroup");
  EXPECT_EQ(*(*state)->ListTargetSystemIds(),
            (Names{"MORNA-Board", "morna-abc", "morna-abc-vs", "morna-alt-projekt", "morna-it"}));
  auto it = std::dynamic_pointer_cast<entity::KelGroup>((*state)->GetByTargetSystemId("morna-it"));
  ASSERT_TRUE(it);
  EXPECT_EQ(typeid(*it), typeid(entity::KelGroup)) << "the part the differ compares";
  EXPECT_EQ(it->KelDescription, "IT team");
  EXPECT_EQ(it->Members, (Names{"jdoe", "cwong"}));
  EXPECT_EQ((*state)->GetByTargetSystemId("morna-it-admin"), nullptr);

  auto all = KelLoader(manager, {}).Load();
  ASSERT_TRUE(all);
  EXPECT_TRUE((*all)->GetByTargetSystemId("morna-it-admin")) << "ignored only when listed";
  auto exact = KelLoader(manager, {"MORNA-IT-ADMIN"}).Load();
  ASSERT_TRUE(exact);
  EXPECT_TRUE((*exact)->GetByTargetSystemId("morna-it-admin")) << "the ignore list is exact";
  EXPECT_EQ(ignoredGroups().size(), 13u);
  setSettings(Settings::builtIn());
}

}  // namespace
}  // namespace ferroxctl::kelgroup
