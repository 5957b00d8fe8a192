/*
 * Runs the group manager against a private directory and a fake IAM service that work on the same
 * sandbox data. Changes go in through the IAM operations and are checked through List, which reads
 * the directory, so a test sees the effect and not just the answer. Scripted answers replace the
 * service's own where a refusal or a malformed body is needed. Each test gets a new fixture, so no
 * test sees the groups, scripts or call counts of another.
 */
#include "manager/kel_group_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake/iam_service.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/grpc_testing.hpp"

namespace ferroxctl {
namespace {

using Strings = std::vector<std::string>;
using ferroxsandbox::IamService;

// A private directory and IAM service, so the groups this test makes stay its own.
class KelGroupManagerTest : public ::testing::Test {
 protected:
  // The settings must hold the fake service's origin before NewKelGroupManager runs, because its
  // parameters carry only credentials and no address. The service in turn has to be started before
  // its origin is put there.
  void SetUp() override {
    auto ctx = ferroxtest::trustSandboxPki();
    ASSERT_TRUE(iam.start(ctx));
    Settings s = slapd.settings();
    s.iamOrigin = iam.origin();
    setSettings(s);
    auto m = NewKelGroupManager(slapd.info().adUsername, slapd.info().adPassword, iam.username(),
                                iam.password(), console);
    ASSERT_TRUE(m) << m.error().message;
    manager = std::move(*m);
  }
  // GoogleTest runs TearDown even after a fatal failure in SetUp, when `manager` may still be
  // null.
  void TearDown() override {
    if (manager) manager->TearDown();
    iam.stop();
  }
  // The group as the next directory read shows it.
  std::optional<entity::AdKelGroup> listed(const std::string& name) {
    // Goes through List and not Get, so the result comes from the directory and is independent of
    // the IAM answer. A name that is not listed gives nothing.
    auto all = manager->List();
    EXPECT_TRUE(all) << all.error().message;
    for (auto& g : *all)
      if (g.KelName == name) return g;
    return std::nullopt;
  }
  // For comparisons where the order in which the directory returns members does not matter.
  static Strings sorted(Strings v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  // Sums the counts of all operations, so zero means that no IAM operation was called, whichever
  // it might have been.
  int totalCalls() {
    int n = 0;
    for (const auto& [op, count] : iam.calls()) n += count;
    return n;
  }

  // Must stay above `iam`: members are initialised in the order of declaration, and the
  // initialiser of `iam` reads the directory's path from `slapd`.
  ferroxtest::PrivateSlapd slapd;
  IamService iam{IamService::Options{slapd.info().dir + "/instance.json", false}};
  std::unique_ptr<KelGroupManager> manager;
  StringConsole console;
};

TEST_F(KelGroupManagerTest, GetReadsAGroupThroughTheIamService) {
  auto g = manager->Get("morna-it");
  // Two layers are checked: `g` is false on an error, `*g` is false when there is no such group.
  ASSERT_TRUE(g && *g) << (g ? "no group" : g.error().message);
  EXPECT_EQ((*g)->KelName, "morna-it");
  EXPECT_EQ((*g)->Identifier, "morna-it");
  EXPECT_EQ((*g)->Cn, "morna-it");
  EXPECT_EQ((*g)->KelDescription, "IT team");
  EXPECT_EQ((*g)->GidNumber, "60001");
  EXPECT_EQ((*g)->Members, (Strings{"jdoe", "cwong"}));
  EXPECT_TRUE((*g)->Targets.empty());

  // An unknown name is a success that holds nothing, not an error.
  auto missing = manager->Get("morna-nothing");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

TEST_F(KelGroupManagerTest, ChangesShowInTheNextDirectoryRead) {
  entity::KelGroup group;
  group.KelName = "morna-chess";
  group.KelDescription = "Chess club";
  group.Members = {"jdoe"};  // members go through AddMembers, never with the creation
  ASSERT_TRUE(manager->Create(group));
  auto created = listed("morna-chess");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->KelDescription, "Chess club");
  EXPECT_TRUE(created->Members.empty());

  ASSERT_TRUE(manager->AddMembers("morna-chess", {"jdoe", "asmith"}));
  EXPECT_EQ(sorted(listed("morna-chess")->Members), (Strings{"asmith", "jdoe"}));
  ASSERT_TRUE(manager->RemoveMembers("morna-chess", {"jdoe"}));
  EXPECT_EQ(listed("morna-chess")->Members, Strings{"asmith"});

  // Only the description is sent: different members and targets change nothing.
  group.KelDescription = "Chess and Go";
  group.Members = {"cwong"};
  group.Targets = {"mail"};
  ASSERT_TRUE(manager->Update("morna-chess", group));
  auto updated = listed("morna-chess");
  EXPECT_EQ(updated->KelDescription, "Chess and Go");
  EXPECT_EQ(updated->Members, Strings{"asmith"});
  EXPECT_EQ((*manager->Get("morna-chess"))->KelDescription, "Chess and Go");

  // The group exists by now, so the service answers 409, and iamChange reports every status but
  // 200 as an error.
  auto again = manager->Create(group);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().message.starts_with(
      "Iam method Create Group return error with status code 409 and message "))
      << again.error().message;
}

TEST_F(KelGroupManagerTest, DeleteAndEmptyMemberChangesSendNothing) {
  ASSERT_TRUE(manager->Delete("morna-it"));
  // Succeeds for a group that does not exist, since Delete looks nothing up.
  ASSERT_TRUE(manager->Delete("morna-never-was"));
  ASSERT_TRUE(manager->AddMembers("morna-it", {}));
  ASSERT_TRUE(manager->RemoveMembers("morna-it", {}));
  EXPECT_EQ(totalCalls(), 0);
  const std::string notice =
      "We don't delete groups. We wait for recertification in the IAM and if we don't need them "
      "we let run them out.\n";
  // One notice for each of the two Delete calls; the empty member changes write nothing.
  EXPECT_EQ(console.errors(), notice + notice);
  EXPECT_EQ(console.output(), "");
  EXPECT_EQ(listed("morna-it")->Members, (Strings{"jdoe", "cwong"}));
}

TEST_F(KelGroupManagerTest, RefusalsAreReportedInTheIamErrorFormat) {
  entity::KelGroup group;
  group.KelName = "morna-x";
  // `operation` is the name the fake service is scripted by, while `message` carries the name the
  // manager gives to iamRead or iamChange. The two differ: a scripted "Read2" is reported as
  // "GetGroup".
  struct Case {
    std::string operation;
    IamService::Script script;
    std::function<Result<void>()> call;
    std::string message;
  };
  // The 201 case shows that even another success status is refused. The other cases use 403 and
  // 500, and in each one the body must come back in the message.
  std::vector<Case> cases = {
      {"Read2",
       {.status = 500, .body = "boom"},
       [&]() -> Result<void> {
         // Drops the group and keeps only the error, so that Get fits the same Result<void>
         // signature as the changes.
         auto r = manager->Get("morna-it");
         if (!r) return std::unexpected(r.error());
         return {};
       },
       "Iam method GetGroup return error with status code 500 and message boom\n"},
      {"Create1",
       {.status = 201, .body = "{}", .contentType = "application/json"},
       [&] { return manager->Create(group); },
       "Iam method Create Group return error with status code 201 and message {}\n"},
      {"UpdateGroup1",
       {.status = 403, .body = "not yours"},
       [&] { return manager->Update("morna-it", group); },
       "Iam method Update Group return error with status code 403 and message not yours\n"},
      {"UpdatePutGroupMembers2",
       {.status = 500, .body = "down"},
       [&] { return manager->AddMembers("morna-it", {"asmith"}); },
       "Iam method Add Members return error with status code 500 and message down\n"},
      {"UpdatePutGroupMembers2",
       {.status = 500, .body = "down"},
       [&] { return manager->RemoveMembers("morna-it", {"jdoe"}); },
       "Iam method Remove Members return error with status code 500 and message down\n"},
  };
  for (auto& k : cases) {
    iam.script(k.operation, k.script);
    auto r = k.call();
    ASSERT_FALSE(r) << k.message;
    EXPECT_EQ(r.error().message, k.message);
    // Two cases script the same operation, and the directory checks after the loop expect no
    // script to be left.
    iam.clearScripts();
  }
  // The scripted refusals stood in for the real operations, so no group was created and the
  // members are as they were.
  EXPECT_FALSE(listed("morna-x"));
  EXPECT_EQ(listed("morna-it")->Members, (Strings{"jdoe", "cwong"}));
}

// Moves from no JSON, to JSON that cannot be parsed, to JSON without the required name, to the
// smallest body that is accepted. Only the first counts as "no group"; the next two are errors
// that the client raises before iamRead looks at the status.
TEST_F(KelGroupManagerTest, AnAnswerWithoutJsonIsNoGroupButBrokenJsonIsAnError) {
  iam.script("Read2", {.status = 200, .body = "<html>sign in</html>", .contentType = "text/html"});
  auto html = manager->Get("morna-it");
  ASSERT_TRUE(html);
  EXPECT_FALSE(*html);
  iam.script("Read2", {.status = 200, .body = "{\"name\":", .contentType = "application/json"});
  auto broken = manager->Get("morna-it");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "Iam request Read2: the answer is not valid JSON: {\"name\":");
  // A group answered without its name is refused, not taken as a group of no name.
  iam.script("Read2", {.status = 200, .body = "{}", .contentType = "application/json"});
  auto nameless = manager->Get("morna-it");
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error().message,
            "Iam request Read2: the answer is not a Group record: \"name\" is missing");
  iam.script("Read2",
             {.status = 200, .body = R"({"name":"morna-it"})", .contentType = "application/json"});
  auto bare = manager->Get("morna-it");
  ASSERT_TRUE(bare && *bare) << (bare ? "" : bare.error().message);
  EXPECT_EQ((*bare)->KelName, "morna-it");
  EXPECT_TRUE((*bare)->Members.empty()) << "a group without members may leave them out";
}

TEST_F(KelGroupManagerTest, ASilentServiceIsATransportFailure) {
  // The manager already holds its client from SetUp, so only the request itself can fail. TearDown
  // stops the service again, which therefore has to tolerate a second stop.
  iam.stop();
  auto r = manager->Get("morna-it");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("Iam request Read2 GET \"" + iam.origin() +
                                            "/iam-ws-legacy/groupmgr/group/morna-it\" failed: "))
      << r.error().message;
}

}  // namespace
}  // namespace ferroxctl
