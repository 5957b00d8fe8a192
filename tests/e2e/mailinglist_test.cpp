// sync mailinglist and sync mailinglist-members against the sandbox's People
// service, with the seed's definition file and membership export, as an
// operator runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "testing/process.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using ferroxtest::slurp;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Google Test builds a new fixture object for each test, so each one gets its own working
// directory. The commands run inside it with relative paths, which is why the messages checked
// below name paths such as morna_members/members.csv.
class MailingLists : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = requiredEnv("FERROXCTL_SOURCE_DIR");
    const std::string seed = source + "/sandbox/seed";
    for (const char* f : {"data/mailing-lists.yaml", "data/tags.yaml", "morna_members/members.csv",
                          "morna_members/non_members.csv"})
      ferroxtest::spit(work / f, slurp(seed + "/" + f));
    fs::create_directories(work / "templates");
    fs::copy(source + "/templates/sympa", work / "templates/sympa", fs::copy_options::recursive);
    // Made before any command runs, so a test that expects no generated files compares
    // sympa-output with {"subscribers-list"} and not with an empty list.
    fs::create_directories(work / "sympa-output/subscribers-list");
    auto account = nlohmann::json::parse(
        slurp(requiredEnv("FERROXCTL_SANDBOX_STATE") + "/signin/service-account.json"));
    // dump() writes each value as a quoted, escaped JSON string, which YAML reads as a
    // double-quoted scalar. A colon or a quote in the password therefore can't break the config.
    ferroxtest::spit(work / "cfg/config.yaml",
                     ferroxtest::freshUpdateCheckLine() +
                         "peopleServiceAccountUsername: " + account["username"].dump() +
                         "\npeopleServiceAccountPassword: " + account["password"].dump() + "\n");
  }

  // Takes the subcommand and its options. The binary and --configDir are put in front, so {"sync",
  // "mailinglist"} runs as: binary --configDir <work>/cfg sync mailinglist.
  ProcessResult run(Strings words) {
    words.insert(words.begin(),
                 {requiredEnv("FERROXCTL_SANDBOX_BIN"), "--configDir", work / "cfg"});
    ferroxtest::ProcessOptions o;
    o.cwd = work.path();
    o.env = {{"HOME", work.path()}, {"FERROXCTL_SANDBOX", requiredEnv("FERROXCTL_SANDBOX")}};
    return ferroxtest::runProcess(words, o);
  }
  // Writes the subscriber files that lists() needs for lists of type importFromFile, so a test
  // that wants lists() to succeed on the seed's definitions calls this first.
  ProcessResult members(Strings extra = {}) {
    Strings words = {"sync", "mailinglist-members", "-f", "data/mailing-lists.yaml"};
    words.insert(words.end(), extra.begin(), extra.end());
    return run(words);
  }
  // The two remote directories are paths on the list server, not below work. The generated one
  // ends up in the XML as the start of each import path, and the real Sympa tests rely on that
  // same value.
  ProcessResult lists(const std::string& file = "data/mailing-lists.yaml",
                      const std::string& familiesDir = "/srv/sympa/families") {
    return run({"sync", "mailinglist", "-f", file, "--sympaRemoteGeneratedFileDir",
                "/srv/sympa/generated", "--sympaRemoteFamilyConfigDir", familiesDir});
  }
  std::string subscribers(const std::string& local,
                          const std::string& domain = "lists.morna.example") {
    return slurp(work / ("sympa-output/subscribers-list/" + local + "@" + domain + "-subscribers"));
  }
  // Sorted because directory_iterator gives no fixed order. A missing directory yields an empty
  // list, the same as an empty one.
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
  // This message doesn't end the run: the status above is 0, and the vorstand file checked further
  // down still has its four lines.
  EXPECT_NE(m.out.find("Checking mailing list vorstand@lists.morna.example\nThere was an not ok "
                       "state creating a the mailinglist vorstand@lists.morna.example\n"),
            std::string::npos)
      << m.out;
  // The group without an address is only left out. The teams file below is still written with the
  // three groups that have one.
  EXPECT_NE(m.out.find("Group groups/morna-it-web does not have email address and can not be "
                       "added to list teams@lists.morna.example.\n"),
            std::string::npos)
      << m.out;
  EXPECT_NE(m.out.find("---check if written--\n"), std::string::npos);

  // From the export: all members, one association, one programme and year.
  const std::string all = subscribers("mitglieder");
  // Each subscriber takes one line ending in a newline, so the count of newlines is the count of
  // members.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 25);
  EXPECT_TRUE(all.starts_with("lmeier0@student.kel.example Lea Meier\n")) << all;
  // The comma in the name must come through whole. The comparison covers the full file, so it also
  // proves that this is the only subscriber.
  EXPECT_EQ(subscribers("inf-bachelor-jahr1"), "d.cruz@student.kel.example Dana da Cruz, Jr.\n");
  // A subscriber without a name keeps the space after the address, as alumni.news shows. The order
  // of the lines is part of the comparison too.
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

  auto l = lists();
  ASSERT_EQ(l.status, 0) << l.out << l.err;
  EXPECT_EQ(l.out, "") << "nothing is printed on success";
  // One XML file is written per domain. The script isn't among these entries because it is written
  // to the working directory itself.
  EXPECT_EQ(entries("sympa-output"),
            (Strings{"subscribers-list", "templates-groups.morna.example.xml",
                     "templates-lists.morna.example.xml"}));
  pugi::xml_document doc;
  const std::string xml = slurp(work / "sympa-output/templates-lists.morna.example.xml");
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  Strings names, owners;
  for (auto list : doc.child("family").children("list"))
    names.push_back(list.child_value("listname"));
  // The names are compared in document order, so mitglieder must come first. The checks on the
  // first list element below depend on that.
  EXPECT_EQ(names, (Strings{"mitglieder", "inf-alle", "inf-bachelor-jahr1", "vorstand", "teams",
                            "newsletter", "ehemalige"}));
  auto first = doc.child("family").child("list");
  for (auto o : first.children("owner")) owners.push_back(o.child_value("email"));
  EXPECT_EQ(owners, (Strings{"lea.meier@morna.example", "jonas.keller@morna.example",
                             "sara.brunner@morna.example", "marc.fischer@morna.example"}));
  // The path is the remote generated directory followed by subscribers-list and the local file's
  // name. expectedFromFiles uses that shared file name to get from the remote path back to the
  // local file.
  EXPECT_EQ(std::string(first.child_value("SympaImportMemberFilePath")),
            "/srv/sympa/generated/subscribers-list/mitglieder@lists.morna.example-subscribers");
  EXPECT_EQ(std::string(first.child("editor").child_value("gecos")), "Nina Weber");

  const std::string script = slurp(work / "apply-sympa-config.sh");
  EXPECT_NE(script.find("DOMAINS=(\n  'lists.morna.example'\n  'groups.morna.example'\n)"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("  'teams@lists.morna.example'\n"), std::string::npos);
  // With -n bash only parses the script, so its syntax is checked without contacting a list
  // server.
  EXPECT_EQ(ferroxtest::runProcess({"/bin/bash", "-n", work / "apply-sympa-config.sh"}).status, 0);
  // Masking with owner_exec leaves the other permission bits out of the comparison.
  EXPECT_EQ(fs::status(work / "apply-sympa-config.sh").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
}

// members() is deliberately not called, so the subscribers-list directory is empty when the first
// list asks for its import. Neither XML nor script may appear, even for lists that need no import.
TEST_F(MailingLists, ScriptedImportWithoutItsFileStopsBeforeAnyFile) {
  auto l = lists();
  EXPECT_EQ(l.status, 1);
  EXPECT_NE(l.out.find("Failed to process mailing list data: You have specified an import for the "
                       "mailing list: mitglieder@lists.morna.example but the file at path "
                       "sympa-output/subscribers-list/mitglieder@lists.morna.example-subscribers "
                       "does not exist.\n"),
            std::string::npos)
      << l.out;
  EXPECT_EQ(entries("sympa-output"), (Strings{"subscribers-list"}));
  EXPECT_FALSE(fs::exists(work / "apply-sympa-config.sh"));
}

TEST_F(MailingLists, BadDefinitionsStopBeforeAnyFile) {
  // The tail shared by the cases. Its two-space indent continues the YAML item that each case
  // opens with "- address:".
  const std::string list =
      "  subject: S\n  subjectTag: T\n  description: D\n  ownerGroup: morna\n"
      "  sendSetup: public\n";
  struct Case {
    std::string definition, message;
  };
  // The first and last cases are refused while the definition file is loaded. The two in the
  // middle load well and fail later, when the owner group is resolved to people, so their messages
  // start with "Failed to process". The last case also shows that lists are counted from 1 in
  // messages.
  const std::vector<Case> cases = {
      // A list name that would run a command in the operator's script: refused
      // by the one list-name rule of both Sympa commands.
      {"- address: a`reboot`@lists.morna.example\n  type: importFromFile\n" + list +
           "  permissions: [{identifier: lmeier, type: user, role: owner}]\n",
       "Error:Field validation for 'Address' failed on the 'sympalistname' tag"},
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
  // Each case overwrites bad.yaml in the same working directory. As no case may leave output
  // behind, the checks at the end of the loop hold for every round.
  for (const auto& c : cases) {
    ferroxtest::spit(work / "bad.yaml", c.definition);
    auto l = lists("bad.yaml");
    EXPECT_EQ(l.status, 1) << c.definition;
    EXPECT_NE(l.out.find(c.message), std::string::npos) << l.out;
    // What the load refuses, the members command refuses too.
    if (c.message.starts_with("Failed to load") ||
        c.message.find("'sympalistname'") != std::string::npos) {
      // Only load errors are tried here, since the owner errors come from the lists command's
      // later work. The condition tests for the tag as well because the first case's expected text
      // holds just the inner part of its message, without the "Failed to load" prefix.
      auto m = run({"sync", "mailinglist-members", "-f", "bad.yaml"});
      EXPECT_EQ(m.status, 1) << "the members command refuses what the lists command does";
      EXPECT_NE(m.out.find(c.message), std::string::npos) << m.out;
    }
    EXPECT_EQ(entries("sympa-output"), (Strings{"subscribers-list"}));
    EXPECT_FALSE(fs::exists(work / "apply-sympa-config.sh"));
  }

  // Leaves out both -f and the remote generated directory; the family directory alone is not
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
                       "flie: file morna_members/members.csv: line 3: key fach_id, value \"\": "
                       "Key: 'UserData.FachId'"),
            std::string::npos)
      << m.out;
  EXPECT_EQ(entries("sympa-output/subscribers-list"), Strings{});

  // Without the export only People's lists are written, the non-members list is not.
  auto withoutExport = members({"--mornaMembershipFileDir", ""});
  // The faulty members.csv is still in place, so a status of 0 shows that an empty directory
  // option keeps the export from being read.
  ASSERT_EQ(withoutExport.status, 0) << withoutExport.out;
  EXPECT_EQ(entries("sympa-output/subscribers-list"),
            (Strings{"teams@lists.morna.example-subscribers",
                     "vorstand@lists.morna.example-subscribers"}));
}

// What Debian's Sympa holds after instantiating a family, one list per
// address, as sandbox/sympa/readback.pl prints it.
struct SympaList {
  // Both sides of the comparison fill this one struct: parseReadback from what Sympa holds,
  // expectedFromFiles from the generated files.
  std::string status, tag;
  // A parameter may occur more than once, so each name keeps its values in the order they were
  // read.
  std::map<std::string, Strings> params;
  std::map<std::string, std::string> scenarios;
  Strings owners, editors;  // "email gecos", sorted by address
  // Stays -1 when the readback has no members line. The expected side sets 0 or more, so a missing
  // line shows up as a mismatch.
  long members = -1;
};

std::map<std::string, SympaList> parseReadback(const std::string& out) {
  std::map<std::string, SympaList> lists;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, address, name;
    words >> kind >> address;
    // Skipping blanks and then reading to the end of the line keeps the spaces inside a subject or
    // a name. With nothing left, rest stays empty.
    std::string rest;
    std::getline(words >> std::ws, rest);
    // The entry is created at the first mention of an address, so the lines of one list may come
    // in any order. It also means that any line with an unexpected second word adds a list and
    // fails the address comparison later.
    SympaList& list = lists[address];
    if (kind == "list") {
      list.status = rest;
    } else if (kind == "tag") {
      list.tag = rest;
    } else if (kind == "members") {
      list.members = std::stol(rest);
    } else {
      std::istringstream r(rest);
      r >> name;
      std::string value;
      std::getline(r >> std::ws, value);
      // Values of a param add up, while a repeated scenario replaces the earlier one. Roles aren't
      // sorted here: the readback has to print them in order, because the expected side is sorted.
      if (kind == "param") list.params[name].push_back(value);
      if (kind == "scenario") list.scenarios[name] = value;
      if (kind == "role") (name == "owner" ? list.owners : list.editors).push_back(value);
    }
  }
  return lists;
}

// The same, as the generated family files and subscriber files say it must
// be: every list of every domain open with its subject, tag, language and
// scenarios, its owners and editors, and as many members as its file has
// lines.
std::map<std::string, SympaList> expectedFromFiles(const std::string& output) {
  // Element of the family file -> Sympa's scenario function.
  const std::vector<std::pair<const char*, const char*>> scenarios = {
      {"SympaViewList", "visibility"},
      {"SympaViewListInfo", "info"},
      {"SympaSendSetup", "send"},
      {"SympaWhoCanSubscribe", "subscribe"},
      {"SympaWhoCanUnsubscribe", "unsubscribe"},
      {"SympaWhoCanAddSubscribers", "add"},
      {"SympaWhoCanDeleteSubscribers", "del"},
      {"SympaWhoCanInviteSubscribers", "invite"},
      {"SympaWhoCanReviewSubscribers", "review"},
      {"SympaArchiveWebAccess", "archive_web_access"},
      {"SympaArchiveMailCommandsAccess", "archive_mail_access"},
  };
  // Builds the same "email gecos" strings as the readback and sorts them, so the order of owners
  // in the XML doesn't matter.
  auto persons = [](pugi::xml_node list, const char* role) {
    Strings out;
    for (auto p : list.children(role))
      out.push_back(std::string(p.child_value("email")) + " " + p.child_value("gecos"));
    std::sort(out.begin(), out.end());
    return out;
  };
  std::map<std::string, SympaList> lists;
  for (const auto& file : fs::directory_iterator(output)) {
    // Skips the subscribers-list directory, which lies beside the XML files.
    if (file.path().extension() != ".xml") continue;
    pugi::xml_document doc;
    // An ASSERT macro returns without a value, so it can't be used in a function that returns a
    // map. A load failure is recorded and the loop goes on.
    EXPECT_TRUE(doc.load_file(file.path().c_str())) << file.path();
    for (auto l : doc.child("family").children("list")) {
      SympaList& list =
          lists[std::string(l.child_value("listname")) + "@" + l.child_value("robot")];
      list.status = l.child_value("status");
      // Sympa puts the tag in brackets when it sends.
      const std::string tag = l.child_value("SympaSubjectTag");
      // A tag already in brackets is kept, so "[Alumni]" stays as it is, while "T" becomes "[T]".
      list.tag = tag.starts_with("[") && tag.ends_with("]") ? tag : "[" + tag + "]";
      list.params["subject"] = {l.child_value("SympaSubject")};
      list.params["lang"] = {l.child_value("SympaListLang")};
      list.params["process_archive"] = {l.child_value("SympaArchiveEnabled")};
      // pugixml returns an empty string, not null, for an absent child, so reading the first
      // character is valid. An absent or empty element sets no expectation for that scenario.
      for (const auto& [element, function] : scenarios)
        if (*l.child_value(element)) list.scenarios[function] = l.child_value(element);
      list.owners = persons(l, "owner");
      list.editors = persons(l, "editor");
      // A list without an import is expected to have no members, which differs from the -1 that
      // stands for not reported.
      list.members = 0;
      if (const std::string remote = l.child_value("SympaImportMemberFilePath"); !remote.empty()) {
        list.params["include_file"] = {remote};
        // The remote path doesn't exist on this side, so only its last part is used:
        // /srv/sympa/generated/subscribers-list/x@d-subscribers is read from
        // subscribers-list/x@d-subscribers below output.
        const std::string local =
            slurp(output + "/subscribers-list/" + fs::path(remote).filename().string());
        list.members = std::count(local.begin(), local.end(), '\n');
      }
    }
  }
  return lists;
}

// Parameters and scenarios are compared only where the files set them, so defaults that Sympa adds
// itself don't fail the test. Addresses, owners, editors and member counts must match in full.
void expectSympaHoldsWhatTheFilesSay(const std::map<std::string, SympaList>& expected,
                                     const std::map<std::string, SympaList>& actual) {
  Strings want, got;
  for (const auto& [address, list] : expected) want.push_back(address);
  for (const auto& [address, list] : actual) got.push_back(address);
  // Both vectors come from maps and are sorted by address, so this finds missing lists as well as
  // extra ones.
  EXPECT_EQ(got, want);
  for (const auto& [address, e] : expected) {
    auto it = actual.find(address);
    // The absence has already been reported by the address comparison; going on would dereference
    // end().
    if (it == actual.end()) continue;
    const SympaList& a = it->second;
    SCOPED_TRACE(address);
    EXPECT_EQ(a.status, e.status);
    EXPECT_EQ(a.tag, e.tag);
    for (const auto& [name, values] : e.params) {
      auto p = a.params.find(name);
      EXPECT_EQ(p == a.params.end() ? Strings{} : p->second, values) << name;
    }
    // The loop above starts from the expected parameters, so it can't notice an include_file on a
    // list whose XML names none. This check covers that direction.
    EXPECT_EQ(a.params.contains("include_file"), e.params.contains("include_file"));
    for (const auto& [function, name] : e.scenarios) {
      auto s = a.scenarios.find(function);
      EXPECT_EQ(s == a.scenarios.end() ? "" : s->second, name) << function;
    }
    // Runs over what Sympa holds, so functions for which the files say nothing are checked as
    // well.
    for (const auto& [function, name] : a.scenarios)
      EXPECT_FALSE(name.ends_with(" missing")) << function << " " << name;
    EXPECT_EQ(a.owners, e.owners);
    EXPECT_EQ(a.editors, e.editors);
    EXPECT_EQ(a.members, e.members);
  }
}

// The real consumer: Debian's Sympa (sandbox/sympa/real-sympa, in a Debian
// root of its own) takes the generated files, and what it then holds is read
// back through Sympa's own modules. scripts/test prepares the root as
// build/sympa-root ($FERROXCTL_SYMPA_ROOT names another). Where it cannot be
// made (not root, no Debian mirror) these tests are skipped with the reason,
// and fail instead where FERROXCTL_REQUIRE_REAL_SYMPA is set, as CI sets it.
class RealSympa : public MailingLists {
 protected:
  // The order matters: the base class makes the working directory, then the root is checked, then
  // the lock is taken, and only then does prepare change the root. Where this fails or skips,
  // Google Test leaves out the test body but still calls TearDown.
  void SetUp() override {
    MailingLists::SetUp();
    const char* env = std::getenv("FERROXCTL_SYMPA_ROOT");
    // An unset or empty variable falls back to a sibling of the state directory: build/sandbox
    // gives build/sympa-root.
    root = env && *env
               ? env
               : fs::path(requiredEnv("FERROXCTL_SANDBOX_STATE")).parent_path() / "sympa-root";
    std::string unavailable;
    if (geteuid() != 0) {
      unavailable = "not root (the Sympa root is a chroot)";
    } else if (!fs::exists(root + "/.sympa-installed")) {
      unavailable = "no Sympa root at " + root + " (scripts/test makes it";
      const std::string log = slurp(root + ".log");
      // The search starts at the second-last character to step over the final newline. For
      // "a\nb\n" it finds the newline at index 1 and quotes "b\n". In a log of one line nothing is
      // found, and npos + 1 wraps to 0, so the whole line is quoted.
      if (!log.empty())
        unavailable += "; its log ends: " + log.substr(log.find_last_of('\n', log.size() - 2) + 1);
      unavailable += ")";
    }
    if (!unavailable.empty()) {
      const char* required = std::getenv("FERROXCTL_REQUIRE_REAL_SYMPA");
      if (required && *required)
        FAIL() << "the real Sympa check must run here, but: " << unavailable;
      GTEST_SKIP() << unavailable;
    }
    // One test at a time changes Sympa's state; ctest runs tests side by side.
    lock_ = open((root + ".tests.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(lock_, 0) << root << ".tests.lock";
    // Blocks until the test process holding the lock ends or closes it. O_CLOEXEC keeps the
    // descriptor out of programs started by the tests, as an inherited copy would hold the lock
    // after this process had closed its own.
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    // Seconds when the root is current; brings a root made by an older check up to date.
    auto prepared = realSympa({"prepare"});
    ASSERT_EQ(prepared.status, 0) << prepared.out << prepared.err;
  }

  // The words start with the script's command and must not be empty. Root goes in after the
  // command and the script then goes in front, so {"readback", "d"} becomes {script, "readback",
  // root, "d"}.
  ProcessResult realSympa(Strings words, ferroxtest::ProcessOptions o = {}) {
    words.insert(words.begin() + 1, root);
    words.insert(words.begin(), requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/sympa/real-sympa");
    return ferroxtest::runProcess(words, o);
  }
  // Sympa's lists after the last change, or a failure when it logged an error.
  std::map<std::string, SympaList> held() {
    auto r = realSympa({"readback", "lists.morna.example", "groups.morna.example"});
    EXPECT_EQ(r.status, 0) << "Sympa logged an error:\n" << r.err << r.out;
    return parseReadback(r.out);
  }

  void TearDown() override {
    // The descriptor is still -1 when SetUp skipped or failed before taking the lock.
    if (lock_ >= 0) close(lock_);  // and with it the lock
  }

  // Kept as a string so that suffixes can be appended: the log and the lock file lie beside the
  // root, not inside it.
  std::string root;

 private:
  int lock_ = -1;
};

TEST_F(RealSympa, HoldsEveryListOfBothDomainsAsWritten) {
  // XML's metacharacters and text beyond ASCII in a subject and a tag.
  const std::string subject = "Q&A <Termine> „Über“ \"MORNA\" 's";
  // Each replacement must find its text in the seed, or the test stops instead of passing with the
  // plain subject. In single-quoted YAML '' stands for one apostrophe, so the new subject reads
  // back as the constant above.
  std::string definition = slurp(work / "data/mailing-lists.yaml");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"subject: MORNA Newsletter\n", "subject: 'Q&A <Termine> „Über“ \"MORNA\" ''s'\n"},
           {"subjectTag: \"[Alumni]\"\n", "subjectTag: \"[Alumni & Co]\"\n"}}) {
    const auto at = definition.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    definition.replace(at, from.size(), to);
  }
  ferroxtest::spit(work / "data/mailing-lists.yaml", definition);
  auto m = members();
  ASSERT_EQ(m.status, 0) << m.out << m.err;
  auto l = lists();
  ASSERT_EQ(l.status, 0) << l.out << l.err;

  // After the family and the local subscriber directory comes the remote directory, which must
  // equal the one lists() passes, since the import paths in the XML point there. Pairs of a domain
  // and its XML file follow.
  auto r =
      realSympa({"instantiate", work / "templates/sympa/family",
                 work / "sympa-output/subscribers-list", "/srv/sympa/generated",
                 "lists.morna.example", work / "sympa-output/templates-lists.morna.example.xml",
                 "groups.morna.example", work / "sympa-output/templates-groups.morna.example.xml"});
  ASSERT_EQ(r.status, 0) << "Sympa failed or logged an error:\n" << r.err << r.out;
  const auto held = parseReadback(r.out);
  expectSympaHoldsWhatTheFilesSay(expectedFromFiles(work / "sympa-output"), held);

  // What the files say, spelled out, so that a fault both sides share shows.
  ASSERT_EQ(held.size(), 8u) << r.out;
  // The eight are the seven lists of lists.morna.example and this one. Stopping here keeps the
  // later at() calls for it from throwing.
  ASSERT_TRUE(held.contains("infra@groups.morna.example")) << r.out;
  EXPECT_EQ(held.at("newsletter@lists.morna.example").params.at("subject"), Strings{subject});
  EXPECT_EQ(held.at("ehemalige@lists.morna.example").tag, "[Alumni & Co]");
  EXPECT_EQ(held.at("inf-alle@lists.morna.example").tag, "[FV Inf]");
  EXPECT_EQ(held.at("mitglieder@lists.morna.example").members, 25);
  EXPECT_EQ(held.at("teams@lists.morna.example").members, 3);
  EXPECT_EQ(held.at("mitglieder@lists.morna.example").editors,
            Strings{"nina.weber@morna.example Nina Weber"});
  EXPECT_EQ(held.at("infra@groups.morna.example").owners.size(), 2u);
  EXPECT_EQ(held.at("newsletter@lists.morna.example").scenarios.at("subscribe"), "open");
}

// The operator's way: the generated apply-sympa-config.sh, with ssh and scp
// that reach the Sympa root instead of a list server
// (sandbox/sympa/list-server-bin), the family directory being Sympa's own.
TEST_F(RealSympa, TheOperatorsScriptAppliesTheFilesAndClosesListsThatLeft) {
  ASSERT_EQ(members().status, 0);
  // The script has to find the family where this Sympa keeps it, so the default families directory
  // won't do.
  ASSERT_EQ(lists("data/mailing-lists.yaml", "/etc/sympa/families").status, 0);
  // Tests of this class share one root, and lists left there by an earlier test would be counted
  // below.
  auto reset = realSympa({"reset", "lists.morna.example", "groups.morna.example"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  // The list-server-bin directory comes first in PATH, so its ssh and scp are found before the
  // system's. The lambda is used for both applications.
  auto apply = [&] {
    ferroxtest::ProcessOptions o;
    o.cwd = work.path();
    o.env = {{"PATH", requiredEnv("FERROXCTL_SOURCE_DIR") +
                          "/sandbox/sympa/list-server-bin:" + requiredEnv("PATH")},
             {"SYMPA_SSH", "sympa@lists.morna.example"},
             {"SYMPA_CHECK_ROOT", root}};
    auto r = ferroxtest::runProcess({"/bin/bash", work / "apply-sympa-config.sh"}, o);
    // A terminal turns each "\n" into "\r\n", and the checks for "\ndone\n" would otherwise not
    // match.
    std::erase(r.out, '\r');  // Sympa's instantiate runs on a terminal
    return r;
  };

  auto first = apply();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_TRUE(first.out.ends_with("\ndone\n")) << first.out;
  EXPECT_NE(first.out.find("\nupdating the members of mitglieder@lists.morna.example\n"),
            std::string::npos)
      << first.out;
  // Looks for "err " at the start of a line. The first line has no newline before it and needs its
  // own test.
  for (const std::string& output : {first.out, first.err})
    EXPECT_FALSE(output.starts_with("err ") || output.find("\nerr ") != std::string::npos)
        << output;
  const auto afterFirst = held();
  expectSympaHoldsWhatTheFilesSay(expectedFromFiles(work / "sympa-output"), afterFirst);
  ASSERT_EQ(afterFirst.size(), 8u);

  // A list that left the definition file is closed by the next application
  // (Sympa's status for a list its family closed).
  std::string definition = slurp(work / "data/mailing-lists.yaml");
  // Cuts from the start of the ehemalige entry up to the start of the infra entry. This removes
  // one list only as long as infra directly follows it in the definition file.
  const auto from = definition.find("- address: ehemalige@");
  const auto to = definition.find("- address: infra@");
  ASSERT_LT(from, to);
  definition.erase(from, to - from);
  ferroxtest::spit(work / "data/mailing-lists.yaml", definition);
  // Only the definitions changed, so the subscriber files from the first run are used again.
  ASSERT_EQ(lists("data/mailing-lists.yaml", "/etc/sympa/families").status, 0);
  auto second = apply();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  const auto afterSecond = held();
  // A closed list is still held, so the count stays at eight and only the status of ehemalige
  // changes.
  ASSERT_EQ(afterSecond.size(), 8u);
  for (const auto& [address, list] : afterSecond)
    EXPECT_EQ(list.status, address == "ehemalige@lists.morna.example" ? "family_closed" : "open")
        << address;
}

}  // namespace
