/*
 * Checks the address splitting, the wait for queued requests and the making of a client. The wait
 * tests run a real client against a FerroxapiService started for each test, whose script lists the
 * statuses a request goes through: the change call answers with the first and each poll with the
 * next. Output goes to a StringConsole and pauses to a FakeClock, so the written rounds, the time
 * slept and the number of polls can be compared exactly without real waiting. The remaining tests
 * build clients for stopped, remote or silent addresses.
 */
#include "servis/morna/ferroxapi/client.hpp"

#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include "fake/ferroxapi_service.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/settings.hpp"
#include "testing/loopback_port.hpp"

namespace ferroxctl {
namespace {

using ferroxsandbox::FerroxapiService;

// The cases cover an empty part on either side of the "@" and the empty string: a missing part
// comes out as an empty field, not as a failure. The list at the end takes the prefix of its first
// entry and the domain of its second, which shows that the order is kept.
TEST(MailAddressMessage, SplitsAtTheFirstAtAndStopsTheDomainAtASecond) {
  struct Case {
    std::string email, prefix, domain;
  } cases[] = {
      {"anna.berg@morna.example", "anna.berg", "morna.example"},
      {"a.b.c@lists.morna.example", "a.b.c", "lists.morna.example"},
      {"x@one.example@two.example", "x", "one.example"},
      {"no-at-sign", "no-at-sign", ""},
      {"@morna.example", "", "morna.example"},
      {"trailing@", "trailing", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto m = getMailAddressMessage(c.email);
    EXPECT_EQ(m.prefix(), c.prefix) << c.email;
    EXPECT_EQ(m.domain(), c.domain) << c.email;
  }
  auto list = getMailAddressMessages({"a@x.example", "b@y.example"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].prefix() + "|" + list[1].domain(), "a|y.example");
}

// A private provisioning service per test, so each can script its own states.
class FerroxapiWait : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests can use `client`
  // without checking it.
  void SetUp() override {
    ASSERT_TRUE(service.start({}));
    auto made = NewFerroxapiClient(service.address());
    ASSERT_TRUE(made);
    client = std::move(*made);
  }

  // Queues a contact deletion through the real change call.
  morna::ferroxapi::RequestInformationMessage queueOne() {
    morna::ferroxapi::DeleteContactMessage request;
    *request.mutable_email() = getMailAddressMessage("guest.one@extern.example");
    grpc::ClientContext ctx;
    auto answer = client->DeleteContact(ctx, request);
    // ASSERT_TRUE needs a function returning void, so a failure is only recorded here and a
    // default record is returned in place of the missing answer.
    EXPECT_TRUE(answer) << answer.error().message;
    return answer.value_or(morna::ferroxapi::RequestInformationMessage{});
  }

  // The FerroxWait is built anew on each call, so its default pause comes from the settings in
  // force at that moment.
  Result<void> wait(const morna::ferroxapi::RequestInformationMessage& response) {
    return waitForFerroxApiRequest(*client, response, {.console = console, .clock = clock});
  }

  // Members are destroyed in reverse order, so the client goes before the service it talks to.
  FerroxapiService service;
  std::unique_ptr<FerroxapiClient> client;
  StringConsole console;
  FakeClock clock;
};

using morna::ferroxapi::ENQUEUED;
using morna::ferroxapi::ERROR;
using morna::ferroxapi::FINISHED;
using morna::ferroxapi::PROCESSING;

// With no script set, the fake answers the change call with FINISHED, so the polling loop is not
// entered.
TEST_F(FerroxapiWait, FinishedAtOnceWritesNothingAndNeverPolls) {
  auto response = queueOne();
  EXPECT_EQ(response.status(), FINISHED);
  ASSERT_TRUE(wait(response));
  EXPECT_EQ(console.output(), "");
  EXPECT_EQ(clock.slept, std::chrono::seconds(0));
  EXPECT_EQ(service.queue().at(0).polls, 0);
}

// The change call brings ENQUEUED, the first poll PROCESSING and the second FINISHED: two pauses
// of 5 s make 10 s. FINISHED ends the loop before it could be written.
TEST_F(FerroxapiWait, PollsEveryFiveSecondsUntilFinished) {
  service.setScript({ENQUEUED, PROCESSING, FINISHED});
  ASSERT_TRUE(wait(queueOne()));
  EXPECT_EQ(console.output(), "Waiting\nENQUEUED\nWaiting\nPROCESSING\n");
  EXPECT_EQ(clock.slept, std::chrono::seconds(10));
  EXPECT_EQ(service.queue().at(0).polls, 2);
}

// The deployment's setting, read when a wait begins, sets the pause.
TEST_F(FerroxapiWait, PauseIsTheSettingFerroxPollSeconds) {
  // The setting has to be in place before wait() builds its FerroxWait. Four scripted statuses
  // take three polls, and three pauses of 2 s make 6 s.
  Settings s = settings();
  s.ferroxPollSeconds = "2";
  setSettings(s);
  service.setScript({ENQUEUED, ENQUEUED, PROCESSING, FINISHED});
  ASSERT_TRUE(wait(queueOne()));
  setSettings(Settings::builtIn());
  EXPECT_EQ(clock.slept, std::chrono::seconds(6));
  EXPECT_EQ(service.queue().at(0).polls, 3);
}

TEST_F(FerroxapiWait, RequestEndingInErrorFailsWithTheFixedText) {
  struct Case {
    FerroxapiService::Script script;
    std::string output;
  } cases[] = {
      {{ENQUEUED, ERROR}, "Waiting\nENQUEUED\n"},
      // An initial ERROR is polled once more before the wait gives up.
      {{ERROR}, "Waiting\nERROR\n"},
  };
  // The service is shared by the cases and its queue grows, so the newest request is read with
  // back(). Each case has its own console, which keeps the outputs apart.
  for (const auto& c : cases) {
    StringConsole out;
    service.setScript(c.script);
    auto result = waitForFerroxApiRequest(*client, queueOne(), {.console = out, .clock = clock});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Error adding users to group");
    EXPECT_EQ(out.output(), c.output);
    EXPECT_EQ(service.queue().back().polls, 1);
  }
  // The script of the last case, a lone ERROR, still applies. The text handed in must come back
  // unaltered, with its newline.
  auto guest = waitForFerroxApiRequest(
      *client, queueOne(),
      {.console = console, .clock = clock, .failureText = "Error adding users to group\n"});
  EXPECT_EQ(guest.error().message, "Error adding users to group\n");
}

// A service that keeps a request queued for ever is left at the wait's
// limit, measured on the wait's clock.
TEST_F(FerroxapiWait, ARequestNeverFinishedIsLeftAtTheLimit) {
  // The fake goes on answering with the last scripted status. Rounds begin at 0, 5 and so on up to
  // 55 s, which makes twelve polls; at 60 s the limit test ends the wait before another round.
  service.setScript({ENQUEUED});
  auto response = queueOne();
  auto result = waitForFerroxApiRequest(
      *client, response, {.console = console, .clock = clock, .patience = std::chrono::minutes(1)});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            fmt::format("the provisioning service has not finished request {} within its limit "
                        "of 60 s (status ENQUEUED); it may still be carried out: a later run finds "
                        "what was done",
                        response.id()));
  EXPECT_EQ(clock.slept, std::chrono::minutes(1));
  EXPECT_EQ(service.queue().at(0).polls, 12);
}

TEST_F(FerroxapiWait, StatusOutsideTheEnumerationIsWrittenAsItsNumber) {
  service.setScript({FINISHED});
  auto response = queueOne();
  // Only the local copy is altered. The service still holds FINISHED, so the first poll ends the
  // wait after one round that wrote the number.
  response.set_status(static_cast<morna::ferroxapi::RequestStatus>(9));
  ASSERT_TRUE(wait(response));
  EXPECT_EQ(console.output(), "Waiting\n9\n");
}

TEST_F(FerroxapiWait, FailingPollWritesTheErrorAndReturnsIt) {
  service.setScript({ENQUEUED});
  auto response = queueOne();
  // Stopped only after the request is queued, so the first round writes its status and pauses
  // before the poll fails.
  service.stop();
  auto result = wait(response);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("rpc error: code = Unavailable desc = "))
      << result.error().message;
  EXPECT_EQ(console.output(), "Waiting\nENQUEUED\n" + result.error().message + "\n");
}

// Every change call is followed up the same way: its refusal as it is,
// without a poll; a queued request awaited only when asked, with the pause
// (and so the polls) on the clock handed in.
TEST_F(FerroxapiWait, AwaitRequestWaitsOnlyWhenAskedAndNeverAfterAFailedCall) {
  // The pause of 7 s differs from the built-in 5 s, so the time slept proves that the value handed
  // in is used. The refused case asks for a wait and still shows no output, pause or poll, because
  // the error is tested first.
  struct Case {
    const char* what;
    FerroxapiService::Script script;
    bool refused;  // the change call itself fails
    bool wait;
    std::string output;
    std::chrono::seconds slept;
    int polls;
  } cases[] = {
      {"queued, not awaited", {ENQUEUED, FINISHED}, false, false, "", std::chrono::seconds(0), 0},
      {"queued, awaited",
       {ENQUEUED, FINISHED},
       false,
       true,
       "Waiting\nENQUEUED\n",
       std::chrono::seconds(7),
       1},
      {"refused, awaited", {ENQUEUED}, true, true, "", std::chrono::seconds(0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StringConsole out;
    FakeClock pauses;
    service.setScript(c.script);
    morna::ferroxapi::DeleteContactMessage request;  // without an address it is refused
    if (!c.refused) *request.mutable_email() = getMailAddressMessage("guest.one@extern.example");
    grpc::ClientContext ctx;
    auto result = awaitRequest(*client, client->DeleteContact(ctx, request), c.wait,
                               {.console = out, .clock = pauses, .pause = std::chrono::seconds(7)});
    EXPECT_EQ(static_cast<bool>(result), !c.refused);
    if (c.refused) {
      EXPECT_NE(result.error().message.find("InvalidArgument"), std::string::npos);
    }
    EXPECT_EQ(out.output(), c.output);
    EXPECT_EQ(pauses.slept, c.slept);
    // Polls are compared only for an accepted call, which has left its own record at the back of
    // the queue.
    if (!c.refused) {
      EXPECT_EQ(service.queue().back().polls, c.polls);
    }
  }
}

// Starting and stopping a service yields a well-formed address where nothing listens any more.
// Making the client must succeed there, and the first call reports Unavailable. The empty address
// at the end is different: it fails when the client is made.
TEST(FerroxapiClient, DialDoesNotWaitSoAnAbsentServiceFailsAtTheFirstCall) {
  FerroxapiService gone;
  ASSERT_TRUE(gone.start({}));
  std::string address = gone.address();
  gone.stop();
  auto client = NewFerroxapiClient(address);
  ASSERT_TRUE(client);
  grpc::ClientContext ctx;
  auto answer = (*client)->GetRequestMessage(ctx, {});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().message.starts_with("rpc error: code = Unavailable"));
  EXPECT_FALSE(NewFerroxapiClient(""));
}

TEST(FerroxapiClient, OnlyAnAddressOfThisMachineIsDialledSinceRequestsCarryPasswords) {
  // Nothing has to listen on these ports, since making a client does not connect.
  for (const char* local : {"localhost:9111", "127.0.0.1:9111", "[::1]:9111"})
    EXPECT_TRUE(NewFerroxapiClient(local)) << local;
  for (const char* remote : {"ferrox.kel.example:9111", "localhost.evil.example:9111",
                             "10.0.0.1:9111", "dns:///localhost:9111"}) {
    auto refused = NewFerroxapiClient(remote);
    ASSERT_FALSE(refused) << remote;
    EXPECT_EQ(refused.error().message,
              "the provisioning service is reached without TLS and its requests carry passwords: "
              "only an address of this machine (localhost, 127.0.0.1 or [::1]) is accepted, not " +
                  std::string(remote));
  }
}

TEST(FerroxapiClient, AServiceThatNeverAnswersIsLeftAtTheDeadlineNamingIt) {
  // Takes the connection and says nothing: the call can only end at its deadline.
  ferroxtest::PortHolder listener;
  ASSERT_NE(listener.port(), 0);
  auto client = NewFerroxapiClient("127.0.0.1:" + std::to_string(listener.port()));
  ASSERT_TRUE(client);
  (*client)->Limits.deadline = std::chrono::seconds(1);
  // This context sets no deadline, so the 1 s put into Limits applies. The error keeps the gRPC
  // status in front and ends with the service's name from Limits and the limit in milliseconds.
  grpc::ClientContext ctx;
  auto answer = (*client)->GetRequestMessage(ctx, {});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().message.starts_with("rpc error: code = DeadlineExceeded desc = "))
      << answer.error().message;
  EXPECT_TRUE(answer.error().message.ends_with(
      " (the provisioning service gave no answer within the limit of 1000 ms)"))
      << answer.error().message;
}

}  // namespace
}  // namespace ferroxctl
