/*
 * Checks the list definitions through parseMailingListData and loadMailingListData: which keys are
 * read, which values are refused and what the messages say. The list helper writes one YAML entry,
 * and the tests join several of them into one text, so a single call covers several lists.
 */
#include "commands/sympa/mailinglist_data.hpp"

#include <gtest/gtest.h>

namespace ferroxctl::sympa {
namespace {

// Builds an entry that passes the rules when its address does and the defaults are kept. Values go
// in without quoting or escaping; `extra` must bring its own indent of two blanks and a closing
// line break, or the next entry joined to it would not start on a new line.
std::string list(const std::string& address, const std::string& sendSetup = "public",
                 const std::string& extra = "") {
  return "- address: " + address +
         "\n  subject: S\n  subjectTag: T\n  description: D\n  type: importFromFile\n"
         "  ownerGroup: morna-it\n  sendSetup: " +
         sendSetup + "\n" + extra;
}

TEST(LoadMailingListData, DecodesKeysWithoutRegardToCaseAndKeepsFileOrder) {
  auto lists = parseMailingListData(
      list("a@lists.morna.example", "moderated",
           "  PERMISSIONS:\n    - {identifier: jdoe, type: user, role: owner}\n"
           "    - {identifier: morna-it, type: group, role: moderator}\n"
           "  fileGeneration: scripted\n  unknownKey: ignored\n") +
          list("b@lists.morna.example"),
      "lists.yaml");
  ASSERT_TRUE(lists) << lists.error().message;
  ASSERT_EQ(lists->size(), 2u);
  const auto& a = (*lists)[0];
  EXPECT_EQ(a.Address, "a@lists.morna.example");
  EXPECT_EQ(a.SendSetup, "moderated");
  EXPECT_EQ(a.FileGeneration, "scripted");
  ASSERT_EQ(a.Permissions.size(), 2u);
  EXPECT_EQ(a.Permissions[1].Identifier, "morna-it");
  EXPECT_EQ(a.Permissions[1].Role, "moderator");
  EXPECT_EQ((*lists)[1].Address, "b@lists.morna.example");
}

TEST(LoadMailingListData, FirstInvalidListFailsTheWholeFileNamingFieldAndRule) {
  struct Case {
    std::string text;
    std::string expected;  // part of the message
  };
  // The first case puts two valid lists ahead of the bad one, so the message must say list 3. The
  // last gives a sequence where text is expected and fails in decoding, so it names a YAML line
  // and no rule.
  const std::vector<Case> cases = {
      {list("a@x.example") + list("b@x.example") + list("c@x.example", "everyone"),
       "list 3 (c@x.example) is not valid:\nkey sendSetup, value \"everyone\": Key: "
       "'MailingListData.SendSetup' Error:Field validation for 'SendSetup' failed on the 'oneof' "
       "tag"},
      {list("not-an-address"), "'Address' failed on the 'email' tag"},
      {list("a@x.example", "public", "  fileGeneration: sometimes\n"),
       "'FileGeneration' failed on the 'oneof' tag"},
      {"- address: a@x.example\n  type: importFromFile\n  sendSetup: public\n",
       "'Subject' failed on the 'required' tag"},
      // The local part becomes a file name here and on the list server.
      {list("a/b@x.example"), "'Address' failed on the 'sympalistname' tag"},
      {list("a\\\\b@x.example"), "'Address' failed on the 'email' tag"},
      {list(".hidden@x.example"), "'Address' failed on the 'sympalistname' tag"},
      // The address also goes into the configuration script.
      {list("x$IFS|id@x.example"), "'Address' failed on the 'sympalistname' tag"},
      {list("a'b@x.example"), "'Address' failed on the 'sympalistname' tag"},
      {list("a`id`@x.example"), "'Address' failed on the 'sympalistname' tag"},
      {"- address: [1, 2]\n", "file lists.yaml: line 1"},
  };
  for (const auto& c : cases) {
    auto lists = parseMailingListData(c.text, "lists.yaml");
    // Has to hold before the message is read, and it ends the test, so the cases after a failing
    // one do not run.
    ASSERT_FALSE(lists) << c.text;
    EXPECT_NE(lists.error().message.find(c.expected), std::string::npos) << lists.error().message;
  }
}

TEST(LoadMailingListData, ReadErrorIsReturned) {
  auto lists = loadMailingListData("/nonexistent/lists.yaml");
  ASSERT_FALSE(lists);
  EXPECT_NE(lists.error().message.find("/nonexistent/lists.yaml"), std::string::npos);
}

}  // namespace
}  // namespace ferroxctl::sympa
