/*
 * Checks the reading of membership CSV text, the rendering of subscriber lines and the generators
 * that select rows. The three parts follow the path of the data: text becomes UserData rows, a
 * generator picks some of them, and the chosen rows become subscribers. The CSV tests put kHeader
 * in front of their rows, while the others build rows with the row helper and skip the parser.
 */
#include "commands/sympa/membership.hpp"

#include <gtest/gtest.h>

#include "commands/sympa/member_generators.hpp"
#include "support/settings.hpp"
#include "support/staged_files.hpp"
#include "testing/process.hpp"

namespace ferroxctl::sympa {
namespace {

// The blanks around kelid test that header names are trimmed, and the last column has no field to
// go to. The order differs from that of UserData's members, so only the names can link them.
const char* kHeader =
    "email, kelid ,first_name,last_name,morna_org_identifier,semester,fach_id,extra\n";

// Keeps Semester and SemesterNum in step as the parser would: a negative number goes with an empty
// text. The name sets both the username and the address.
UserData row(std::string fv, std::string fach, std::int32_t semester, std::string name = "x") {
  UserData u;
  u.Username = name;
  u.Email = name + "@student.kel.example";
  u.GivenName = "G";
  u.FamilyName = "F";
  u.FvIdentifier = std::move(fv);
  u.FachId = std::move(fach);
  u.SemesterNum = semester;
  u.Semester = semester < 0 ? "" : std::to_string(semester);
  return u;
}

TEST(ReadUserData, ColumnsByHeaderAndSemesterNumbers) {
  auto rows = parseUserDataCsv(std::string(kHeader) +
                                   "a@x.example,a,Ann,Alder,fv-inf,03,101010,ignored\n"
                                   "b@x.example,b,Bob,Birch,fv-inf,,101010,\n"
                                   "c@x.example,c,Cid,Cedar,fv-inf,12,101010,\n"
                                   "d@x.example,d,Dan,Dunn,fv-inf,00,101010,\n",
                               "members.csv", true);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0].Username, "a");
  EXPECT_EQ((*rows)[0].Email, "a@x.example");
  EXPECT_EQ((*rows)[0].Semester, "03");
  std::vector<std::int32_t> semesters;
  for (const auto& r : *rows) semesters.push_back(r.SemesterNum);
  // One leading zero is dropped before the number is parsed: "03" gives 3, "00" leaves "0" and
  // gives 0, and an empty text gives -1.
  EXPECT_EQ(semesters, (std::vector<std::int32_t>{3, -1, 12, 0}));
}

TEST(ReadUserData, BadRowsEndTheReadNamingFileLineAndColumn) {
  struct Case {
    std::string body;
    bool validate;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a@x.example,a,Ann,Alder,fv-inf,0,101010,\n", false,
       "file m.csv: line 2: column \"semester\": parsing \"\": invalid syntax"},
      {"a@x.example,a,Ann,Alder,fv-inf,3a,101010,\n", true,
       "file m.csv: line 2: column \"semester\": parsing \"3a\": invalid syntax"},
      {"a@x.example,a,Ann,Alder,fv-inf,99999999999,101010,\n", true,
       "file m.csv: line 2: column \"semester\": parsing \"99999999999\": value out of range"},
      {"a@x.example,a,Ann,Alder,fv-inf,1,101010,\nb@x.example,b,Bob,Birch,fv-inf,1,,\n", true,
       "file m.csv: line 3: key fach_id, value \"\": Key: 'UserData.FachId' Error:Field "
       "validation for 'FachId' failed on the 'required' tag"},
      {"a@x.example,a,\"Ann,Alder,fv-inf,1,101010,\n", false,
       "file m.csv: line 2, column 15: the quoted field is never closed"},
  };
  for (const auto& c : cases) {
    auto rows = parseUserDataCsv(std::string(kHeader) + c.body, "m.csv", c.validate);
    ASSERT_FALSE(rows) << c.body;
    EXPECT_EQ(rows.error().message, c.message);
  }
  // The same gap in a file read without the rules passes.
  EXPECT_TRUE(
      parseUserDataCsv(std::string(kHeader) + "b@x.example,b,,,fv-inf,1,,\n", "n.csv", false));
}

TEST(Subscribers, OneLinePerSubscriberAndNoLineCanBecomeTwo) {
  auto rows = std::vector<UserData>{row("fv", "1", 1, "a"), row("fv", "1", 1, "b")};
  // With both names empty, the blank after the address still remains.
  rows[1].GivenName = rows[1].FamilyName = "";
  auto text = renderSubscribers(userDataToSympaSubscribers(rows));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "a@student.kel.example G F\nb@student.kel.example \n");
  EXPECT_EQ(*renderSubscribers({{"p@x.example", " "}}), "p@x.example  \n");
  EXPECT_EQ(*renderSubscribers({}), "");
  // Each bad subscriber follows a good one, and the whole rendering fails, so no shortened text
  // comes back.
  for (const SympaSubscriber& bad :
       {SympaSubscriber{"a@x.example\nb@x.example", "A"}, SympaSubscriber{"a@x.example\r", ""},
        SympaSubscriber{"a b@x.example", ""},
        SympaSubscriber{"a@x.example", "A\nb@evil.example B"}}) {
    auto r = renderSubscribers({{"ok@x.example", "Ok"}, bad});
    ASSERT_FALSE(r) << bad.Email;
    EXPECT_NE(r.error().message.find("can not be written"), std::string::npos);
  }
}

TEST(MemberGenerators, SelectByAssociationProgrammeAndYear) {
  std::vector<UserData> rows;
  // -1 stands for a row without a semester and belongs to no year. With the two rows below there
  // are 11 in all: nine of fv-a in programme 100, one of another association and one of another
  // programme.
  for (int s : {-1, 1, 2, 3, 4, 5, 6, 7, 12})
    rows.push_back(row("fv-a", "100", s, "s" + std::to_string(s)));
  rows.push_back(row("fv-b", "100", 1, "other-fv"));
  rows.push_back(row("fv-a", "200", 1, "other-fach"));
  auto names = [](const Result<std::vector<UserData>>& r) {
    std::vector<std::string> out;
    for (const auto& u : *r) out.push_back(u.Username);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(fvYearAndFachIdGenerator("fv-a", {"100"}, 1)(rows)), (V{"s1", "s2"}));
  EXPECT_EQ(names(fvYearAndFachIdGenerator("fv-a", {"100"}, 2)(rows)), (V{"s3", "s4"}));
  EXPECT_EQ(names(fvYearAndFachIdGenerator("fv-a", {"100"}, 3)(rows)),
            (V{"s5", "s6", "s7", "s12"}));
  EXPECT_EQ(names(fvFachIdGenerator("fv-a", {"200", "300"})(rows)), (V{"other-fach"}));
  EXPECT_EQ(names(FachIdGenerator({"200", "100"})(rows)).size(), 11u);
  EXPECT_EQ(names(fvMemberGenerator("fv-b")(rows)), (V{"other-fv"}));
  EXPECT_EQ(names(allMembersGenerator()(rows)).size(), 11u);
  // Ten rows of fv-a less the nine of programme 100 leave one.
  EXPECT_EQ(names(differenceGenerator(fvMemberGenerator("fv-a"),
                                      fvFachIdGenerator("fv-a", {"100"}))(rows)),
            (V{"other-fach"}));
  // Exact comparison: no case folding, no trimming.
  EXPECT_TRUE(fvMemberGenerator("FV-A")(rows)->empty());
  EXPECT_TRUE(fvMemberGenerator("fv-a ")(rows)->empty());
}

TEST(MemberGenerators, DifferenceComparesWholeRowsAndPassesErrorsOn) {
  // The twins differ in FachId only, so a comparison by username or address would remove both and
  // leave nothing.
  std::vector<UserData> rows = {row("fv-a", "100", 1, "twin"), row("fv-a", "200", 1, "twin")};
  MemberFilter onlyFirstRow = [](const std::vector<UserData>& r) -> Result<std::vector<UserData>> {
    return std::vector<UserData>{r[0]};
  };
  auto d = differenceGenerator(allMembersGenerator(), onlyFirstRow)(rows);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), 1u);
  EXPECT_EQ((*d)[0].FachId, "200");
  MemberFilter failing = [](const std::vector<UserData>&) -> Result<std::vector<UserData>> {
    return fail("inner failure");
  };
  EXPECT_EQ(differenceGenerator(allMembersGenerator(), failing)(rows).error().message,
            "inner failure");
  EXPECT_EQ(differenceGenerator(failing, allMembersGenerator())(rows).error().message,
            "inner failure");
}

TEST(MemberGenerators, TableHoldsTheOrganisationsListsByExactAddress) {
  const auto& table = memberListToMemberGenerators();
  // Pins the size of the table, so a generator added or removed needs a change here too.
  EXPECT_EQ(table.size(), 65u);
  const std::string domain = settings().sympaListDomain;
  EXPECT_TRUE(table.contains("mitglieder@" + domain));
  EXPECT_TRUE(table.contains("inf-bachelor-jahr2@" + domain));
  EXPECT_FALSE(table.contains("Mitglieder@" + domain));
  EXPECT_EQ(nonMembersListAddress(), "nicht-mitglieder@" + domain);
}

}  // namespace
}  // namespace ferroxctl::sympa
