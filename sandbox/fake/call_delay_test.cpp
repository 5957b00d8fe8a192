/*
 * Checks the sandbox delays at two levels: the parsing of the speed file, and a running People
 * service that pauses before it answers. The first test writes one small file per table row and
 * compares the result field by field. The second hands the service a recording function in place
 * of a sleep, so it can count the pauses without waiting for them.
 */
#include "fake/call_delay.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "fake/people_service.hpp"
#include "manager/group_manager.hpp"
#include "servis/rud/people/client.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/process.hpp"

namespace ferroxsandbox {
namespace {

using namespace std::chrono_literals;

// Rows with ok = false leave speed empty because it is not compared. The four durations stand in
// the order of the SandboxSpeed fields, so {0ms, 0ms, 5ms, 0ms} expects only the people delay.
TEST(SandboxSpeed, FileNamesEachDelayAndRefusesWhatItCannotTake) {
  ferroxtest::TempDir dir;
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
    bool ok;
    SandboxSpeed speed;
  } cases[] = {
      {"no file: full speed", nullptr, true, {}},
      {"every key",
       R"({"provisioningFinishMs": 1500, "iamCallDelayMs": 20, "peopleCallDelayMs": 30,
           "resourcesCallDelayMs": 40})",
       true,
       {1500ms, 20ms, 30ms, 40ms}},
      {"one key", R"({"peopleCallDelayMs": 5})", true, {0ms, 0ms, 5ms, 0ms}},
      {"misspelt key", R"({"provisioningFinishedMs": 1500})", false, {}},
      {"negative", R"({"iamCallDelayMs": -1})", false, {}},
      {"text", R"({"iamCallDelayMs": "20"})", false, {}},
      {"fraction", R"({"iamCallDelayMs": 1.5})", false, {}},
      {"not an object", "[1500]", false, {}},
  };
  for (const auto& c : cases) {
    std::string file = dir.path() + "/speed.json";
    // The rows share one path, so the previous row's file has to go before a row without text can
    // test a missing file.
    std::filesystem::remove(file);
    if (c.text) {
      ASSERT_TRUE(ferroxctl::writeFileAtomically(file, c.text, 0644));
    }
    auto speed = loadSandboxSpeed(file);
    ASSERT_EQ(speed.has_value(), c.ok) << c.what;
    if (!c.ok) {
      // The message must name the file, so that the user knows which one to correct.
      EXPECT_NE(speed.error().message.find(file), std::string::npos) << c.what;
      continue;
    }
    EXPECT_EQ(speed->provisioningFinish, c.speed.provisioningFinish) << c.what;
    EXPECT_EQ(speed->iamCall, c.speed.iamCall) << c.what;
    EXPECT_EQ(speed->peopleCall, c.speed.peopleCall) << c.what;
    EXPECT_EQ(speed->resourcesCall, c.speed.resourcesCall) << c.what;
  }
}

// Each call, refused ones included, waits once before its answer.
TEST(SandboxSpeed, PeopleServicePausesBeforeEveryAnswer) {
  // Accepts the token "good" and nothing else; the empty directory is enough, since just the
  // success of the calls is checked.
  PeopleService service{PeopleDirectory{}, [](std::string_view t) { return t == "good"; }};
  std::mutex mutex;
  std::vector<std::chrono::milliseconds> pauses;
  service.callDelay().set(250ms, [&](std::chrono::milliseconds d) {
    // The service calls this from its own threads, not from the test's thread.
    std::lock_guard lock(mutex);
    pauses.push_back(d);
  });
  ASSERT_TRUE(service.start(ferroxtest::trustSandboxPki()));
  auto client = ferroxctl::getPeopleClient(service.address());
  ASSERT_TRUE(client);
  ferroxctl::GroupManager groups(std::move(*client), ferroxtest::slotContexts());
  ferroxtest::signInWith("good");
  // ListWithMembers asks every time (List keeps its first answer).
  EXPECT_TRUE(groups.ListWithMembers());
  EXPECT_TRUE(groups.ListWithMembers());
  ferroxtest::signInWith("bad");
  EXPECT_FALSE(groups.ListWithMembers());
  // After the stop no handler adds to pauses any more, so the comparison below reads it without
  // the lock.
  service.stop();
  // Settings are process-wide, so the defaults are put back for the tests that follow.
  ferroxctl::setSettings(ferroxctl::Settings::builtIn());
  // Two accepted calls and one refused call make three entries.
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{250ms, 250ms, 250ms}));
}

}  // namespace
}  // namespace ferroxsandbox
