#include "openapi/iam/client.hpp"

#include <gtest/gtest.h>

#include "openapi/iam/operations.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"

namespace ferroxctl::iam {
namespace {

using namespace std::chrono_literals;

// Answers every request with `status` (or fails) after `took` on the clock.
class TimedDoer : public HttpRequestDoer {
 public:
  TimedDoer(FakeClock& clock, std::chrono::milliseconds took, long status)
      : clock_(clock), took_(took), status_(status) {}
  Result<HttpResponse> Do(const HttpRequest&) override {
    clock_.advance(took_);
    if (status_ == 0) return fail("connection refused");
    HttpResponse r;
    r.StatusCode = status_;
    return r;
  }

 private:
  FakeClock& clock_;
  std::chrono::milliseconds took_;
  long status_;
};

// With a call log, each request is one line: the operation, the path below
// the base URL, the status or the failure, the time on the injected clock;
// never the credentials the request carries.
TEST(IamClientCallLog, EachRequestIsOneLineWithoutTheCredentials) {
  struct Case {
    long status;
    std::string line;
  };
  const std::vector<Case> cases = {
      {200, "call IAM Read2 groupmgr/group/morna-dbl-1: 200 in 8.0 ms\n"},
      {404, "call IAM Read2 groupmgr/group/morna-dbl-1: 404 in 8.0 ms\n"},
      {0, "call IAM Read2 groupmgr/group/morna-dbl-1: failed: connection refused in 8.0 ms\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    StringConsole console;
    FakeClock clock;
    CallLog log(console, clock);
    auto client = NewClient(
        "https://iam.example/iam-ws-legacy",
        {WithRequestEditorFn(acceptJsonWithBasicAuth("svc-user", "s3cret-pw")),
         WithHTTPClient(std::make_shared<TimedDoer>(clock, 8ms, c.status)), WithCallLog(log)});
    ASSERT_TRUE(client);
    (void)Read2(**client, "morna-dbl-1");
    EXPECT_EQ(console.errors(), c.line);
    EXPECT_EQ(console.output(), "");
    EXPECT_EQ(console.errors().find("s3cret"), std::string::npos);
    EXPECT_EQ(console.errors().find("Basic"), std::string::npos);
  }
}

}  // namespace
}  // namespace ferroxctl::iam
