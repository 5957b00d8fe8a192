// sync smb against a private institution, as an operator runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "cliupdater/updater/check_time.hpp"
#include "fake/signin_service.hpp"
#include "testing/operator_home.hpp"
#include "testing/private_institution.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using Strings = std::vector<std::string>;

// Organisation mailbox accounts of two members of morna-vs; the others have
// none and are reported.
std::string memberAccount(const std::string& name, int uid) {
  return "dn: CN=" + name + ",OU=People,dc=ad,dc=kel,dc=example\nobjectClass: top\nobjectClass: " +
         "person\nobjectClass: organizationalPerson\nobjectClass: user\ncn: " + name +
         "\nsn: X\nmail: " + name +
         "@kel.example\ngidNumber: 10000\nuidNumber: " + std::to_string(uid) + "\n\n";
}

constexpr const char* kBoard = R"(- identifier: 40
  displayName: Board
  primaryEmail: board40@abc.morna.example
  emailAliases: [vorstand40@abc.morna.example]
  orgKey: AbC
  ownerGroup: morna-vs
  description: Board
  memberGroups: [morna-vs]
)";

constexpr const char* kIt = R"(- identifier: 7
  displayName: Seven
  primaryEmail: shared7@abc.morna.example
  emailAliases: [seven@abc.morna.example]
  orgKey: abc
  ownerGroup: morna-vs
  description: Seven
  memberGroups: [morna-vs]
- identifier: 3
  displayName: IT
  primaryEmail: it3@abc.morna.example
  orgKey: abc
  ownerGroup: morna-it
  description: IT
  memberGroups: [morna-it]
)";

constexpr const char* kGeneral = R"(- orgKey: abc
  displayNameSuffix: ABC
  sharedMailboxOwner: smb-owner-abc
  sharedMailboxQuota: 10
  memberGroups: [morna-vs, morna-it]
)";

class SyncSmb : public ::testing::Test {
 protected:
  void SetUp() override {
    ferroxtest::spit(home / "general.yaml", kGeneral);
    ferroxtest::spit(home / "services.yaml", "");
    ferroxtest::spit(home / "smbs/b.yaml", kBoard);
    ferroxtest::spit(home / "smbs/a.yaml", kIt);
  }
  ProcessResult run(Strings words) { return home.run(words); }
  ProcessResult sync(Strings extra = {"--skipConfirmation"}) {
    Strings words = {"sync",
                     "smb",
                     "-f",
                     "smbs",
                     "--globalMailConfigFile",
                     "general.yaml",
                     "--mailServiceFile",
                     "services.yaml"};
    words.insert(words.end(), extra.begin(), extra.end());
    return run(words);
  }
  std::optional<ferroxctl::LdapEntry> entry(const std::string& cn) {
    auto found = institution.find("(cn=" + cn + ")");
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  static Strings memberNames(const ferroxctl::LdapEntry& e) {
    Strings out;
    for (auto dn : e.GetAttributeValues("member")) out.push_back(dn.substr(3, dn.find(',') - 3));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dump() { return institution.dump(); }

  ferroxtest::PrivateInstitution institution{memberAccount("abc-lmeier", 39001) +
                                             memberAccount("abc-jkeller", 39002)};
  ferroxtest::TempDir settings;
  ferroxtest::OperatorHome home{institution.writeSettings(settings.path()),
                                ferroxtest::institutionCredentials(institution)};
};

TEST_F(SyncSmb, CreatesPersonaMailboxAndSecurityGroupThenConverges) {
  // A dry run changes nothing but writes the link file, in number order.
  const std::string seeded = dump();
  auto dry = sync({"--skipConfirmation", "--dryRun"});
  ASSERT_EQ(dry.status, 0) << dry.out << dry.err;
  EXPECT_EQ(dump(), seeded);
  EXPECT_EQ(ferroxtest::slurp(home / "tmp/shared_mailbox_for_id.csv"),
            "Security Group,Security Group Mail,Mailbox Username,Mailbox Mail,Send-As "
            "Authorisation\n"
            "morna-smb-3,morna-smb-3@morna.example,smb-3-abc,it3@abc.morna.example,\n"
            "morna-smb-7,morna-smb-7@morna.example,smb-7-abc,shared7@abc.morna.example,\n"
            "morna-smb-40,morna-smb-40@morna.example,smb-40-abc,board40@abc.morna.example,\n");

  auto first = sync();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  auto account = entry("smb-40-abc");
  ASSERT_TRUE(account) << first.out;
  EXPECT_EQ(account->GetAttributeValue("mail"), "board40@abc.morna.example");
  EXPECT_EQ(account->GetAttributeValue("displayName"), "Board (ABC)");
  auto group = entry("morna-smb-40");
  ASSERT_TRUE(group) << first.out;
  EXPECT_EQ(group->GetAttributeValue("mail"), "morna-smb-40@morna.example");
  // Members through their organisation accounts, found though the key is
  // written "AbC"; members without one are left out and reported.
  EXPECT_EQ(memberNames(*group), (Strings{"abc-jkeller", "abc-lmeier"})) << first.out;
  // The seeded shared mailbox 7 is kept: both objects exist, so both are updated.
  EXPECT_NE(first.out.find("Persona already: smb-7-abc exists, continue"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("Security group already morna-smb-7 exists, continue"),
            std::string::npos)
      << first.out;
  EXPECT_EQ(entry("smb-7-abc")->GetAttributeValue("displayName"), "Seven (ABC)");
  EXPECT_TRUE(entry("morna-smb-3")) << first.out;

  // Converged: a second run plans and changes nothing.
  const std::string after = dump();
  auto second = sync();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(dump(), after) << second.out;
  EXPECT_EQ(second.out.find("Persona does not exist"), std::string::npos) << second.out;
}

TEST_F(SyncSmb, RefusesBadInputBeforeAnyChange) {
  const std::string seeded = dump();
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"- {identifier: 1000, displayName: X, primaryEmail: x@abc.morna.example, orgKey: abc, "
       "ownerGroup: morna-vs, description: X}\n",
       "Shared mailbox 1000 has identifier 1000"},
      {"- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: xyz, "
       "ownerGroup: morna-vs, description: X}\n",
       "which the global mail configuration does not list"},
      {"- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: a-b, "
       "ownerGroup: morna-vs, description: X}\n",
       "a key has 3 to 10 letters"},
      {"- {identifier: 5, displayName: X, primaryEmail: x@abc.morna.example, orgKey: abc, "
       "ownerGroup: morna-vs, description: X, memberGroups: [nosuch]}\n",
       "Group with name nosuch does not exist"},
  };
  for (const auto& c : cases) {
    ferroxtest::spit(home / "smbs/c.yaml", c.text);
    auto r = sync();
    EXPECT_NE(r.status, 0) << c.text;
    EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << c.text << r.out << r.err;
  }
  EXPECT_EQ(dump(), seeded);
  auto missing = run({"sync", "smb"});
  EXPECT_NE(missing.out.find("Input yaml file can not be empty"), std::string::npos) << missing.out;
}

}  // namespace
