// The organisation with the names real organisations have: members named
// García, Zoë, Łukasz and Ødegaard, teams named "morna-abc-vs-a/b" and
// "morna-abc-vs-Grüne Liste", a registry group whose key is "Zoë". Every
// kind syncs it for real, converges on its second run, and the requests carry
// each name as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/base64.hpp"
#include "testing/private_sandbox.hpp"

namespace {

using ferroxsandbox::LoggedRequest;
using ferroxtest::OperatorWorkspace;
using ferroxtest::PrivateSandbox;
using Strings = std::vector<std::string>;

struct Person {
  const char* resource;
  const char* username;
  const char* given;
  const char* family;
};
constexpr Person kPeople[] = {{"users/4e000001", "mgarcia", "María", "García"},
                              {"users/4e000002", "zbronte", "Zoë", "Brontë"},
                              {"users/4e000003", "lzolc", "Łukasz", "Żółć"},
                              {"users/4e000004", "oodegaard", "Ole", "Ødegaard"}};

void append(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::app) << text;
}

void insertBefore(const std::string& file, const std::string& marker, const std::string& text) {
  std::string all = ferroxtest::slurp(file);
  auto at = all.find(marker);
  if (at == std::string::npos) throw std::runtime_error(marker + " is not in " + file);
  all.insert(at, text);
  ferroxtest::spit(file, all);
}

std::string ldif(const std::string& attribute, const std::string& value) {
  bool plain = std::all_of(value.begin(), value.end(),
                           [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  return plain ? attribute + ": " + value + "\n"
               : attribute + ":: " + ferroxctl::base64Encode(value) + "\n";
}

// The checked-in organisation with the four members on the Abc board's two
// new teams (García on both), their accounts, the teams in the group input,
// a distribution list and a shared mailbox of both teams, and a registry
// group keyed Zoë.
void addRealNames(const std::string& seed) {
  insertBefore(seed + "/people.yaml", "\nusers:\n",
               "\n  - id: morna-abc-vs-a/b\n    parent: morna-abc-vs\n    type: OIOE\n"
               "    displayName: Abc a/b\n    titleDe: Abc a/b\n    description: Team a/b\n"
               "    members: [users/4e000001, users/4e000002]\n"
               "  - id: \"morna-abc-vs-Grüne Liste\"\n    parent: morna-abc-vs\n    type: OIOE\n"
               "    displayName: Grüne Liste\n    titleDe: Grüne Liste\n"
               "    description: \"Grüne Liste\"\n"
               "    members: [users/4e000001, users/4e000003, users/4e000004]\n"
               "  - id: morna-1503-Zoë\n    parent: morna-1500-po\n    type: UNSPECIFIED\n"
               "    displayName: Zoë\n    titleDe: Liste Zoë\n"
               "    description: Registry entry of Zoë\n    email: kontakt@zoe-liste.example");
  std::string users, accounts;
  int uid = 39000;
  for (const auto& p : kPeople) {
    users += std::string("  - {name: ") + p.resource + ", username: " + p.username +
             ", givenName: \"" + p.given + "\", familyName: \"" + p.family + "\"}\n";
    std::string cn = p.username;
    accounts += "\n" + ldif("dn", "CN=" + cn + ",OU=People,dc=ad,dc=kel,dc=example") +
                "objectClass: top\nobjectClass: person\nobjectClass: organizationalPerson\n"
                "objectClass: user\ncn: " +
                cn + "\n" + ldif("sn", p.family) + ldif("givenName", p.given) +
                ldif("displayName", std::string(p.given) + " " + p.family) + "mail: " + cn +
                "@student.kel.example\nproxyAddresses: SMTP:" + cn +
                "@student.kel.example\ngidNumber: 10000\nuidNumber: " + std::to_string(++uid) +
                "\n";
  }
  append(seed + "/people.yaml", users);
  append(seed + "/org.ldif",
         accounts +
             "\ndn: CN=morna-temp-mailuser,OU=Custom,OU=Lists,OU=MORNA,dc=ad,dc=kel,dc=example\n"
             "objectClass: top\nobjectClass: group\ncn: morna-temp-mailuser\n"
             "name: morna-temp-mailuser\ndescription: Accounts the tool may edit\n");
  ferroxtest::spit(seed + "/data/mail-special-snowflakes.yaml", "{}\n");
  append(seed + "/data/kel-groups.yaml",
         "- identifier: morna-abc-vs-a/b\n- identifier: \"morna-abc-vs-Grüne Liste\"\n");
  append(seed + "/data/distribution-lists/lists.yaml",
         "- identifier: 60\n  type: groupMembers\n  displayName: Teams a/b and Grüne Liste\n"
         "  primaryEmail: teams60@abc.morna.example\n  orgKey: abc\n  ownerGroup: morna-abc-vs\n"
         "  memberGroups: [morna-abc-vs-a/b, \"morna-abc-vs-Grüne Liste\"]\n");
  append(
      seed + "/data/smb/shared.yaml",
      "- identifier: 61\n  displayName: Teams office\n  primaryEmail: shared61@abc.morna.example\n"
      "  orgKey: abc\n  ownerGroup: morna-abc-vs\n  description: Office of the teams\n"
      "  memberGroups: [morna-abc-vs-a/b, \"morna-abc-vs-Grüne Liste\"]\n");
}

// Requests that change something: every one but the reads and the polls.
Strings changesIn(const std::vector<LoggedRequest>& requests) {
  static const std::set<std::string> reads = {"Read", "Read1", "Read2", "ReadMailbox1",
                                              "GetRequestMessage"};
  Strings out;
  for (const auto& r : requests)
    if (!reads.contains(r.operation)) out.push_back(r.operation + " " + r.path);
  return out;
}

class RealNames : public ::testing::Test {
 protected:
  // Runs `words` with --skipConfirmation; returns the change requests it sent.
  Strings run(Strings words) {
    words.push_back("--skipConfirmation");
    auto r = ws.run(words);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    last = r.out;
    auto iam = sandbox.requestsSince("iam", iamSeen);
    auto ferrox = sandbox.requestsSince("ferroxapi", ferroxSeen);
    lastIam = iam;
    Strings changes = changesIn(iam);
    for (auto& c : changesIn(ferrox)) changes.push_back(std::move(c));
    return changes;
  }
  // The bodies of the requests of the last run with `operation` to `path`.
  std::vector<nlohmann::json> bodies(const std::string& operation, const std::string& path) {
    std::vector<nlohmann::json> out;
    for (const auto& r : lastIam)
      if (r.operation == operation && r.path == path) out.push_back(r.body);
    return out;
  }

  PrivateSandbox sandbox{addRealNames};
  OperatorWorkspace ws{sandbox};
  std::size_t iamSeen = 0, ferroxSeen = 0;
  std::vector<LoggedRequest> lastIam;
  std::string last;
};

TEST_F(RealNames, EveryKindSyncsThemAndConvergesOnItsSecondRun) {
  struct Kind {
    const char* name;
    Strings words;
  };
  const Kind kinds[] = {
      {"kelgroup", {"sync", "kelgroup", "-f", "data/kel-groups.yaml"}},
      {"mailbox", {"sync", "mailbox", "--doNotSendEmails"}},
      {"smb", {"sync", "smb", "-f", "data/smb"}},
      {"dbl", {"sync", "dbl", "-f", "data/distribution-lists"}},
      {"contact", {"sync", "contact", "-f", "data/contact/all.yaml"}},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Strings first = run(kind.words);
    EXPECT_FALSE(first.empty()) << last;
    if (std::string(kind.name) == "kelgroup") {
      // The teams are created under their names and are members of the board
      // under their names, not lower-cased.
      auto added = bodies("UpdatePutGroupMembers2",
                          "/iam-ws-legacy/groupmgr/group/morna-abc-vs/members/add_forgiving");
      ASSERT_EQ(added.size(), 1u) << last;
      EXPECT_NE(std::find(added[0].begin(), added[0].end(), "morna-abc-vs-Grüne Liste"),
                added[0].end())
          << added[0].dump();
      EXPECT_NE(std::find(added[0].begin(), added[0].end(), "morna-abc-vs-a/b"), added[0].end());
      EXPECT_NE(sandbox.search("(cn=morna-abc-vs-Grüne Liste)", {"member"}).find("mgarcia"),
                std::string::npos);
    }
    if (std::string(kind.name) == "mailbox") {
      const std::pair<const char*, const char*> addresses[] = {
          {"abc-mgarcia", "maria.garcia@abc.morna.example"},
          {"abc-zbronte", "zoe.bronte@abc.morna.example"},
          {"abc-lzolc", "lukasz.zolc@abc.morna.example"},
          {"abc-oodegaard", "ole.odegaard@abc.morna.example"}};
      for (const auto& [cn, address] : addresses)
        EXPECT_NE(sandbox.search("(cn=" + std::string(cn) + ")", {"proxyAddresses"}).find(address),
                  std::string::npos)
            << cn << " has " << address << "\n"
            << last;
    }
    if (std::string(kind.name) == "smb") {
      // García is in both teams: one member, sent once.
      auto added =
          bodies("ModifyPutMembers1", "/iam-ws-legacy/mailinglists/morna-smb-61/members/add");
      ASSERT_EQ(added.size(), 1u) << last;
      EXPECT_EQ(std::count(added[0].begin(), added[0].end(), "abc-mgarcia"), 1) << added[0].dump();
    }
    if (std::string(kind.name) == "contact") {
      EXPECT_NE(
          sandbox.search("(mail=kontakt@zoe-liste.example)", {"displayName"})
              .find("displayName:: " + ferroxctl::base64Encode("Zoë - Liste Zoë (ZOË)") + "\n"),
          std::string::npos)
          << "the key upper-cased in every alphabet";
    }
    Strings second = run(kind.words);
    // The mailboxes made in the first run join the temporary mail group in
    // the second: they did not exist yet when the first run added its members.
    std::erase(second,
               "UpdatePutGroupMembers2 "
               "/iam-ws-legacy/groupmgr/group/morna-temp-mailuser/members/add_forgiving");
    EXPECT_EQ(second, Strings{}) << "the second run changes nothing\n" << last;
  }
}

}  // namespace
