/*
 * Checks takeTexts with a table of small JSON documents, comparing the error and both target
 * strings after each call.
 */
#include "client-auth/oidc.hpp"

#include <gtest/gtest.h>

namespace ferroxctl::clientauth {
namespace {

using json = nlohmann::json;

TEST(TokenAnswerTexts, TextsAreTakenAbsentAndNullLeaveTheFieldOthersFail) {
  struct Case {
    const char* doc;
    std::string a, b;   // the fields after the call, both "kept" before
    std::string error;  // "" when it succeeds
  } cases[] = {
      {R"({"a": "one", "b": "two", "c": 3})", "one", "two", ""},
      {R"({"a": "", "b": null})", "", "kept", ""},
      {R"({})", "kept", "kept", ""},
      {R"({"a": 1, "b": "two"})", "kept", "kept", "a is not a text"},
      {R"({"a": "one", "b": ["two"]})", "one", "kept", "b is not a text"},
      {R"({"a": {"x": "y"}})", "kept", "kept", "a is not a text"},
      {R"({"a": true})", "kept", "kept", "a is not a text"},
  };
  for (const auto& c : cases) {
    // Starting from "kept" shows whether a field was written at all, which an empty start could
    // not tell from an empty text. The case with a list for "b" shows that "a" is already
    // overwritten when "b" fails.
    std::string a = "kept", b = "kept";
    auto r = takeTexts(json::parse(c.doc), {{"a", &a}, {"b", &b}});
    EXPECT_EQ(r ? "" : r.error().message, c.error) << c.doc;
    EXPECT_EQ(a, c.a) << c.doc;
    EXPECT_EQ(b, c.b) << c.doc;
  }
}

}  // namespace
}  // namespace ferroxctl::clientauth
