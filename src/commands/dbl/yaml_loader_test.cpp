#include "commands/dbl/yaml_loader.hpp"

#include <gtest/gtest.h>

#include "commands/dbl/processing_state.hpp"
#include "testing/process.hpp"

namespace ferroxctl::dbl {
namespace {

TEST(DblYamlLoader, ReadsTheYamlFilesOfTheFolderInNameOrder) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "c.yaml", "- {identifier: 3, primaryEmail: c@morna.example}\n");
  ferroxtest::spit(dir / "b.yml", "- {identifier: 2}\n");
  ferroxtest::spit(dir / "a.yaml",
                   "- {identifier: 7, primaryEmail: a@morna.example}\n- {identifier: 12}\n");
  auto loaded = YamlLoader(dir.path()).Load();
  ASSERT_TRUE(loaded) << loaded.error().message;
  auto& state = dblState(**loaded);
  ASSERT_EQ(state.lists.size(), 3u);
  EXPECT_EQ(state.lists[0]->KelName, "morna-dbl-7");
  EXPECT_EQ(state.lists[1]->KelName, "morna-dbl-12");
  EXPECT_EQ(state.lists[2]->KelName, "morna-dbl-3");
  EXPECT_EQ(state.GetByTargetSystemId("morna-dbl-7")->GetEmailAddress(), "a@morna.example");
  EXPECT_FALSE(state.GetByTargetSystemId("morna-dbl-2"));
  EXPECT_EQ(state.Type(), "distribution lists");

  ferroxtest::spit(dir / "d.yaml", "identifier: [\n");
  auto broken = YamlLoader(dir.path()).Load();
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message.find("d.yaml"), std::string::npos) << broken.error().message;
  EXPECT_FALSE(YamlLoader(dir / "missing").Load());
}

}  // namespace
}  // namespace ferroxctl::dbl
