// sync mailinglist and sync mailinglist-members against the sandbox's People
// service, with the seed's definition file and membership export, as an
// operator runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "testing/process.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using ferroxtest::slurp;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Builds an operator's working folder in a temporary directory and runs the two sync commands
// there. The order matters: members() writes one subscribers file per list, and lists() then
// refuses to go on if a list that imports from a file has none. When it succeeds, lists() writes
// one XML file per mail domain into sympa-output and a shell script into the working folder. The
// failure tests check that such files are absent, and the last test hands the generated family to
// a real Sympa installation.
class MailingLists : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = requiredEnv("FERROXCTL_SOURCE_DIR");
    const std::string seed = source + "/sandbox/seed";
    // The same relative path is used below the seed and below the working folder, so the commands
    // find their usual layout.
    for (const char* f : {"data/mailing-lists.yaml", "data/tags.yaml", "morna_members/members.csv",
                          "morna_members/non_members.csv"})
      ferroxtest::spit(work / f, slurp(seed + "/" + f));
    // fs::copy creates the target folder but not its parents, so templates has to exist first.
    fs::create_directories(work / "templates");
    fs::copy(source + "/templates/sympa", work / "templates/sympa", fs::copy_options::recursive);
    // Created empty up front, which is why the failure tests expect to find exactly this folder in
    // sympa-output.
    fs::create_directories(work / "sympa-output/subscribers-list");
    auto account = nlohmann::json::parse(
        slurp(requiredEnv("FERROXCTL_SANDBOX_STATE") + "/signin/service-account.json"));
    // dump() writes the values as quoted JSON strings, which YAML reads as well, so characters
    // such as ':' or '#' in a password do not change the file's meaning.
    ferroxtest::spit(work / "cfg/config.yaml",
                     ferroxtest::freshUpdateCheckLine() +
                         "peopleServiceAccountUsername: " + account["username"].dump() +
                         "\npeopleServiceAccountPassword: " + account["password"].dump() + "\n");
  }

  ProcessResult run(Strings words) {
    words.insert(words.begin(),
                 {requiredEnv("FERROXCTL_SANDBOX_BIN"), "--configDir", work / "cfg"});
    ferroxtest::ProcessOptions o;
    // The commands are given relative paths such as data/mailing-lists.yaml, which resolve against
    // this folder.
    o.cwd = work.path();
    o.env = {{"HOME", work.path()}, {"FERROXCTL_SANDBOX", requiredEnv("FERROXCTL_SANDBOX")}};
    return ferroxtest::runProcess(words, o);
  }
  // Extra words go behind the fixed ones, so a test can add options without repeating the
  // definition file.
  ProcessResult members(Strings extra = {}) {
    Strings words = {"sync", "mailinglist-members", "-f", "data/mailing-lists.yaml"};
    words.insert(words.end(), extra.begin(), extra.end());
    return run(words);
  }
  // The two remote folders need not exist on this machine. They are paths on the list server, and
  // the first one turns up again inside the generated XML.
  ProcessResult lists(const std::string& file = "data/mailing-lists.yaml") {
    return run({"sync", "mailinglist", "-f", file, "--sympaRemoteGeneratedFileDir",
                "/srv/sympa/generated", "--sympaRemoteFamilyConfigDir", "/srv/sympa/families"});
  }
  std::string subscribers(const std::string& local,
                          const std::string& domain = "lists.morna.example") {
    return slurp(work / ("sympa-output/subscribers-list/" + local + "@" + domain + "-subscribers"));
  }
  // Sorted because a directory iterator has no defined order. A missing folder gives the same
  // empty result as an empty one.
  Strings entries(const std::string& dir) {
    Strings out;
    if (fs::exists(work / dir))
      for (const auto& e : fs::directory_iterator(work / dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  ferroxtest::TempDir work;
};

TEST_F(MailingLists, MembersThenListsGiveTheListServersFiles) {
  auto m = members();
  ASSERT_EQ(m.status, 0) << m.out << m.err;
  EXPECT_NE(m.out.find("Looking for morna membership lists in morna_members/\n"),
            std::string::npos);
  // This message does not mean failure: the run has ended with status 0, and the file for vorstand
  // is checked further down with its four subscribers.
  EXPECT_NE(m.out.find("Checking mailing list vorstand@lists.morna.example\nThere was an not ok "
                       "state creating a the mailinglist vorstand@lists.morna.example\n"),
            std::string::npos)
      << m.out;
  // A group without an address is reported and left out, while the remaining groups still make up
  // the list.
  EXPECT_NE(m.out.find("Group groups/morna-it-web does not have email address and can not be "
                       "added to list teams@lists.morna.example.\n"),
            std::string::npos)
      << m.out;
  EXPECT_NE(m.out.find("---check if written--\n"), std::string::npos);

  // From the export: all members, one association, one programme and year.
  const std::string all = subscribers("mitglieder");
  // Each subscriber takes one line with its own line break, so counting line breaks counts
  // members.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 25);
  EXPECT_TRUE(all.starts_with("lmeier0@student.kel.example Lea Meier\n")) << all;
  // The comma in the name shows that a quoted field of the export is kept in one piece. The
  // address ends at the first space, and the rest of the line is the name.
  EXPECT_EQ(subscribers("inf-bachelor-jahr1"), "d.cruz@student.kel.example Dana da Cruz, Jr.\n");
  // The second entry has no name, yet the space after the address is still written.
  EXPECT_EQ(subscribers("nicht-mitglieder"),
            "gast.one@partner.example Gerda Gast\nalumni.news@alumni.example \n"
            "ruth.frei@kel.example Ruth Frei\n");
  // From People: contact addresses of tagged and named groups, group members.
  EXPECT_EQ(subscribers("teams"),
            "it@morna.example IT\nsommerfest@morna.example Summer festival\n"
            "vorstand@morna.example Board\n");
  EXPECT_EQ(subscribers("vorstand"),
            "lea.meier@morna.example Lea Meier\njonas.keller@morna.example Jonas Keller\n"
            "sara.brunner@morna.example Sara Brunner\nmarc.fischer@morna.example Marc Fischer\n");

  // Has to follow members(), whose files the imported lists refer to.
  auto l = lists();
  ASSERT_EQ(l.status, 0) << l.out << l.err;
  EXPECT_EQ(l.out, "") << "nothing is printed on success";
  // One XML file per domain in the definitions, next to the subscribers folder that was already
  // there.
  EXPECT_EQ(entries("sympa-output"),
            (Strings{"subscribers-list", "templates-groups.morna.example.xml",
                     "templates-lists.morna.example.xml"}));
  pugi::xml_document doc;
  const std::string xml = slurp(work / "sympa-output/templates-lists.morna.example.xml");
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  Strings names, owners;
  for (auto list : doc.child("family").children("list"))
    names.push_back(list.child_value("listname"));
  EXPECT_EQ(names, (Strings{"mitglieder", "inf-alle", "inf-bachelor-jahr1", "vorstand", "teams",
                            "newsletter", "ehemalige"}));
  // The first list is mitglieder, as the names above show. Its owners are the same four people who
  // subscribe to vorstand.
  auto first = doc.child("family").child("list");
  for (auto o : first.children("owner")) owners.push_back(o.child_value("email"));
  EXPECT_EQ(owners, (Strings{"lea.meier@morna.example", "jonas.keller@morna.example",
                             "sara.brunner@morna.example", "marc.fischer@morna.example"}));
  // The path starts with the remote folder given on the command line, not with the local
  // sympa-output, because the list server is the one that reads it.
  EXPECT_EQ(std::string(first.child_value("SympaImportMemberFilePath")),
            "/srv/sympa/generated/subscribers-list/mitglieder@lists.morna.example-subscribers");
  EXPECT_EQ(std::string(first.child("editor").child_value("gecos")), "Nina Weber");

  const std::string script = slurp(work / "apply-sympa-config.sh");
  EXPECT_NE(script.find("DOMAINS=(\n  'lists.morna.example'\n  'groups.morna.example'\n)"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("  'teams@lists.morna.example'\n"), std::string::npos);
  // With -n, bash only parses the script and runs nothing, so this checks the syntax without
  // applying any configuration.
  EXPECT_EQ(ferroxtest::runProcess({"/bin/bash", "-n", work / "apply-sympa-config.sh"}).status, 0);
  EXPECT_EQ(fs::status(work / "apply-sympa-config.sh").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
}

TEST_F(MailingLists, ScriptedImportWithoutItsFileStopsBeforeAnyFile) {
  // members() is left out on purpose, so the first imported list has no subscribers file.
  auto l = lists();
  EXPECT_EQ(l.status, 1);
  EXPECT_NE(l.out.find("Failed to process mailing list data: You have specified an import for the "
                       "mailing list: mitglieder@lists.morna.example but the file at path "
                       "sympa-output/subscribers-list/mitglieder@lists.morna.example-subscribers "
                       "does not exist.\n"),
            std::string::npos)
      << l.out;
  // Only the folder from SetUp is there: the check for the import file comes before the XML is
  // written.
  EXPECT_EQ(entries("sympa-output"), (Strings{"subscribers-list"}));
  EXPECT_FALSE(fs::exists(work / "apply-sympa-config.sh"));
}

TEST_F(MailingLists, BadDefinitionsStopBeforeAnyFile) {
  // The part the definitions have in common. Each case puts an address and a type in front, and
  // the first three add permissions behind it.
  const std::string list =
      "  subject: S\n  subjectTag: T\n  description: D\n  ownerGroup: morna\n"
      "  sendSetup: public\n";
  struct Case {
    std::string definition, message;
  };
  // The cases fail at different stages: building the script, looking up an owner, counting owners
  // and loading the file. The first matters most for the order of work, since the script is built
  // after the lists are processed and still no XML may have been written.
  const std::vector<Case> cases = {
      // A list name that would run a command in the operator's script.
      {"- address: a`reboot`@lists.morna.example\n  type: importFromFile\n" + list +
           "  permissions: [{identifier: lmeier, type: user, role: owner}]\n",
       "Failed to generate bash script: the list address \"a`reboot`@lists.morna.example\" can "
       "not be handed to the list server's script"},
      {"- address: x@lists.morna.example\n  type: newsletterPublic\n" + list +
           "  permissions: [{identifier: morna-it-infra, type: group, role: owner}]\n",
       "Failed to process mailing list data: Query for user ahuber did not return an email "
       "address"},
      {"- address: x@lists.morna.example\n  type: newsletterPublic\n" + list +
           "  permissions: [{identifier: morna-ev-talks, type: group, role: owner}]\n",
       "Failed to process mailing list data: Each Sympa Mailing List needs to have at least one "
       "owner but x@lists.morna.example does not have one\n"},
      {"- address: x@lists.morna.example\n  type: nonsense\n" + list,
       "Failed to load the mailing list data: file bad.yaml: list 1 (x@lists.morna.example) is "
       "not valid:\n"},
  };
  for (const auto& c : cases) {
    ferroxtest::spit(work / "bad.yaml", c.definition);
    auto l = lists("bad.yaml");
    EXPECT_EQ(l.status, 1) << c.definition;
    EXPECT_NE(l.out.find(c.message), std::string::npos) << l.out;
    // Checked inside the loop, so a file left by one case is reported with that case.
    EXPECT_EQ(entries("sympa-output"), (Strings{"subscribers-list"}));
    EXPECT_FALSE(fs::exists(work / "apply-sympa-config.sh"));
  }

  // Neither -f nor the remote generated folder is given; the remote family folder alone is not
  // enough.
  auto missingOption = run({"sync", "mailinglist", "--sympaRemoteFamilyConfigDir", "/x"});
  EXPECT_EQ(missingOption.status, 1);
  EXPECT_NE(missingOption.out.find("input file and remote generated file dir can not be empty"),
            std::string::npos);
}

TEST_F(MailingLists, MembersFileWithAGapStopsBeforeAnyFile) {
  ferroxtest::spit(work / "morna_members/members.csv",
                   "kelid,email,first_name,last_name,morna_org_identifier,semester,fach_id\n"
                   "a1,a1@student.kel.example,Ann,Alder,fv-inf,1,101010\n"
                   "b2,b2@student.kel.example,Bob,Birch,fv-inf,1,\n");
  auto m = members();
  EXPECT_EQ(m.status, 1);
  EXPECT_NE(m.out.find("Failed to process the morna membership lists: Failed to read members "
                       "flie: file morna_members/members.csv: line 3: Key: 'UserData.FachId'"),
            std::string::npos)
      << m.out;
  // Ann's row was valid, but nothing is written for her either: the export is read to its end
  // before the first file appears.
  EXPECT_EQ(entries("sympa-output/subscribers-list"), Strings{});

  // Without the export only People's lists are written, the non-members list is not.
  auto withoutExport = members({"--mornaMembershipFileDir", ""});
  ASSERT_EQ(withoutExport.status, 0) << withoutExport.out;
  EXPECT_EQ(entries("sympa-output/subscribers-list"),
            (Strings{"teams@lists.morna.example-subscribers",
                     "vorstand@lists.morna.example-subscribers"}));
}

// The real consumer: Debian's Sympa instantiates the family from the
// generated file (sandbox/sympa/real-sympa). The root is prepared once, as
// root: "sandbox/sympa/real-sympa prepare build/sympa-root"; the test takes
// $FERROXCTL_SYMPA_ROOT, else sympa-root in the build directory.
TEST_F(MailingLists, RealSympaInstantiatesTheGeneratedFamily) {
  const char* env = std::getenv("FERROXCTL_SYMPA_ROOT");
  const std::string root =
      env && *env ? env
                  : fs::path(requiredEnv("FERROXCTL_SANDBOX_STATE")).parent_path() / "sympa-root";
  // Skips instead of failing, because the prepared root is an optional part of the setup. An
  // environment variable that is set but empty counts as not set.
  if (geteuid() != 0 || !fs::exists(root + "/.sympa-ready"))
    GTEST_SKIP() << "no prepared Sympa root at " << root << " (or not root)";
  ASSERT_EQ(members().status, 0);
  ASSERT_EQ(lists().status, 0);
  // The last two arguments are the local subscribers folder and the remote path written into the
  // XML, which lets the script bring the two together. Only the lists.morna.example family is
  // instantiated.
  auto r = ferroxtest::runProcess(
      {requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/sympa/real-sympa", "instantiate", root,
       work / "templates/sympa/family", work / "sympa-output/templates-lists.morna.example.xml",
       "lists.morna.example", work / "sympa-output/subscribers-list", "/srv/sympa/generated"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The member counts 25, 1, 4 and 3 match the lines in the subscribers files checked in the first
  // test, so they show that Sympa read those files. Each text ends with its line break, so a count
  // of 2 could not pass for 25.
  for (const char* line :
       {"list mitglieder open\n", "list inf-alle open\n", "list vorstand open\n",
        "list teams open\n", "list newsletter open\n", "list ehemalige open\n",
        "role mitglieder owner marc.fischer@morna.example\n",
        "role mitglieder editor nina.weber@morna.example\n",
        "role newsletter editor jonas.keller@morna.example\n", "members mitglieder 25\n",
        "members inf-bachelor-jahr1 1\n", "members vorstand 4\n", "members teams 3\n",
        "param newsletter send editorkeyonly\n", "param newsletter subscribe open\n",
        "param mitglieder send editorkeyonly\n", "param mitglieder add closed\n",
        "param mitglieder include_file "
        "/srv/sympa/generated/subscribers-list/mitglieder@lists.morna.example-subscribers\n",
        "param ehemalige subscribe auth\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find(" err "), std::string::npos) << r.out;
}

}  // namespace
