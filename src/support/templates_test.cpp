/*
 * Pins down the strict renderer by comparing whole outputs and error texts. The tests share one
 * small data set: the first renders it successfully through escaping, a list, an inverted section
 * and "inc", and the second feeds it templates that must be refused.
 */
#include "support/templates.hpp"

#include <gtest/gtest.h>

namespace ferroxctl {
namespace {

namespace mustache = kainjow::mustache;

mustache::data sample() {
  mustache::data d;
  // Holds the five printable characters that get escaped.
  d.set("Name", "<b>\"Tom\" & 'Jerry'</b>");
  d.set("Index", "6");
  mustache::data list{mustache::data::type::list};
  list.push_back("a<");
  list.push_back("b");
  d.set("Items", list);
  // Present but false: {{^Flag}} renders its body, whereas a name that is absent would be an
  // error.
  d.set("Flag", mustache::data::type::bool_false);
  return d;
}

TEST(StrictTemplate, RendersEscapedValuesSectionsAndInc) {
  // {{.}} stands for the current list element, so "a<" comes out as [a&lt;], and "inc" turns the
  // text "6" into 7.
  auto out = renderStrictTemplate(
      "t",
      "<p title=\"{{Name}}\">{{Name}}</p>{{#Items}}[{{.}}]{{/Items}}{{^Flag}}no{{/Flag}} "
      "#{{#inc}}{{Index}}{{/inc}}",
      sample());
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out,
            "<p title=\"&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;\">"
            "&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;</p>[a&lt;][b]no #7");
}

TEST(StrictTemplate, RefusesWhatWouldLeaveABlankOrARawValue) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{{Nmae}}", "template: t: no value named \"Nmae\""},
      {"{{#Items}}{{Missing}}{{/Items}}", "template: t: no value named \"Missing\""},
      {"{{^Absent}}x{{/Absent}}", "template: t: no value named \"Absent\""},
      {"{{>partial}}", "template: t: no value named \"partial\""},
      {"{{#inc}}x{{Index}}{{/inc}}", "template: t: inc: \"x6\" is not an integer"},
      {"{{#Items}}", "template: t: Unclosed section \"Items\" at 0"},
  };
  // The Absent case would print x in plain mustache; here the failed lookup alone makes it an
  // error.
  for (const auto& c : cases) {
    auto out = renderStrictTemplate("t", c.text, sample());
    // Stops the test if rendering succeeded, since error() may only be read from a failed result.
    ASSERT_FALSE(out) << c.text;
    EXPECT_EQ(out.error().message, c.error) << c.text;
  }
  // The refusal names the template it was given, whichever that is.
  for (const char* raw : {"{{{Name}}}", "{{&Name}}", "{{=<% %>=}}<%Name%>"}) {
    auto out = renderStrictTemplate("created-guest.txt", raw, sample());
    ASSERT_FALSE(out) << raw;
    EXPECT_TRUE(out.error().message.starts_with("template: created-guest.txt: \""))
        << out.error().message;
    EXPECT_NE(out.error().message.find("escaped"), std::string::npos) << out.error().message;
  }
}

}  // namespace
}  // namespace ferroxctl
