// The get commands against the sandbox directory, as an operator runs them.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cliupdater/updater/check_time.hpp"
#include "fake/iam_service.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/private_institution.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using Strings = std::vector<std::string>;

// Starts the sandbox program as a child process and judges its exit status, standard output and
// standard error. The fixture owns a temporary home; SetUp writes the configuration with the
// shared directory's credentials, run() starts the program on it, and namesIn() turns a YAML
// listing into names to compare. Describe keeps this machinery but signs in with the seeded IAM
// account. The configuration must be on disk before run(), so a test that needs other credentials
// writes it again first, and one that needs other settings fills `settings` first.
class Get : public ::testing::Test {
 protected:
  void SetUp() override {
    auto slapd = ferroxtest::sharedSlapd();
    writeConfig("adUsername: " + slapd.adUsername + "\nadPassword: " + slapd.adPassword +
                "\niamUsername: iam\niamPassword: iam-pw\n");
  }
  // The day's update check counts as done, so the output is the command's own.
  static std::string checked() {
    // The quotes make the time a plain YAML string, and the closing line break lets the caller
    // append further keys directly.
    return "last_update_check: '" +
           ferroxctl::updater::FormatCheckTime(std::chrono::system_clock::now()) + "'\n";
  }
  // The text must not carry its own last_update_check, since that key is already put in front. A
  // test that wants the key absent writes the file with spit instead.
  void writeConfig(const std::string& text) {
    ferroxtest::spit(home / "cfg/config.yaml", checked() + text);
  }

  // Takes the words by value, so putting the program and its --configDir in front leaves the
  // caller's list alone: {"get", "dbl"} runs as the program, --configDir, the cfg folder, get,
  // dbl.
  ProcessResult run(Strings words) {
    words.insert(words.begin(),
                 {requiredEnv("FERROXCTL_SANDBOX_BIN"), "--configDir", home / "cfg"});
    ferroxtest::ProcessOptions o;
    o.cwd = home.path();
    // An empty `settings` means the shared sandbox's settings. HOME is the temporary directory, so
    // what the program looks up under HOME does not come from the account that runs the tests.
    o.env = {{"HOME", home.path()},
             {"FERROXCTL_SANDBOX", settings.empty() ? requiredEnv("FERROXCTL_SANDBOX") : settings}};
    return ferroxtest::runProcess(words, o);
  }
  // Another settings directory for the program (a private institution's).
  std::string settings;

  // The names under `path` (e.g. {"distributionlist", "kelfields", "kelName"}) of a YAML list.
  static Strings namesIn(const std::string& yaml, const Strings& path) {
    Strings out;
    for (const auto& item : YAML::Load(yaml)) {
      // Assigning to a yaml-cpp node also redirects the node it stood for, so this walk alters the
      // loaded tree. Nothing notices, because the tree is parsed in this call and each item is
      // walked once.
      YAML::Node n = item;
      for (const auto& key : path) n = n[key];
      out.push_back(n.as<std::string>());
    }
    return out;
  }

  // Serves as HOME and working directory of the program and holds cfg/, so relative paths it
  // writes to land here too.
  ferroxtest::TempDir home;
};

// The numbers sort as text: morna-dbl-1 is a prefix of the next two and comes first, 1000 precedes
// 123 because 0 is below 2, and 42 comes last although it is smaller than both.
TEST_F(Get, DblListsSortedByNameWithoutSecurityGroups) {
  auto r = run({"get", "dbl"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The whole list is compared, so a security group slipping into the listing fails here as much
  // as a missing list does.
  EXPECT_EQ(namesIn(r.out, {"distributionlist", "kelfields", "kelName"}),
            (Strings{"morna-a", "morna-b", "morna-dbl-1", "morna-dbl-1000", "morna-dbl-123",
                     "morna-dbl-42"}));
  EXPECT_TRUE(r.out.ends_with("\n\n")) << "the YAML text, then a line break";
  // Twelve spaces are three levels of four, for distributionlist, kelfields and kelName. The line
  // breaks at both ends keep morna-dbl-1000 from matching.
  EXPECT_NE(r.out.find("\n            kelName: morna-dbl-1\n"), std::string::npos)
      << "four spaces per level";
}

// Upper case sorts before lower case in byte order, so MORNA-Board leads. An order that ignored
// case would put it between morna-alt-projekt and morna-it.
TEST_F(Get, KelgroupsSortedInByteOrder) {
  auto r = run({"get", "kelgroup"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(namesIn(r.out, {"kelgroup", "kelfields", "kelName"}),
            (Strings{"MORNA-Board", "morna-abc", "morna-abc-vs", "morna-alt-projekt", "morna-it",
                     "morna-it-admin"}));
}

TEST_F(Get, ContactsOfADomainWithTheirLists) {
  auto r = run({"get", "contact", "--domain", "partner.example", "-o", "JSON"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc.size(), 3u);
  // A key appears here only when a contact has at least one list, because the inner loop is what
  // inserts it.
  std::map<std::string, Strings> listsOf;
  for (const auto& c : doc)
    for (const auto& l : c["DistributionLists"]) listsOf[c["primaryEmail"]].push_back(l["kelName"]);
  EXPECT_EQ(listsOf["alice@partner.example"], Strings{"morna-dbl-1"});
  EXPECT_EQ(listsOf["a+b@partner.example"], Strings{"morna-dbl-123"});
  // count() is used because operator[] would insert an empty entry for bob and so could not tell
  // an absent key from an empty one.
  EXPECT_EQ(listsOf.count("bob@partner.example"), 0u);
  // The first line break being the last character means there is exactly one. Empty output would
  // pass as well, since npos equals 0 - 1, but the parse above has already ruled that out.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "compact JSON on one line";

  auto yaml = run({"get", "contact", "-d", "friends.example"});
  ASSERT_EQ(yaml.status, 0) << yaml.out << yaml.err;
  EXPECT_EQ(namesIn(yaml.out, {"adcontact", "contact", "mailbase", "primaryEmail"}),
            Strings{"carol@friends.example"});

  // A domain without contacts is a success, not an error, and each form has its own way of saying
  // "nothing": an empty list in YAML and JSON, no output at all for names, and the bare header for
  // the table.
  struct Empty {
    Strings format;
    std::string out;
  } empties[] = {{{}, "[]\n\n"},
                 {{"-o", "json"}, "[]\n"},
                 {{"-o", "name"}, ""},
                 {{"-o", "table"}, "NAME   ADDRESS   MEMBERS   VISIBILITY\n"}};
  for (const auto& e : empties) {
    Strings words{"get", "contact", "-d", "nowhere.example"};
    words.insert(words.end(), e.format.begin(), e.format.end());
    auto none = run(words);
    EXPECT_EQ(none.status, 0) << none.out << none.err;
    EXPECT_EQ(none.out, e.out) << ::testing::PrintToString(e.format);
  }
}

// On a day whose first command is a get, the update check runs before it:
// its lines go to standard error, and standard output stays one document.
TEST_F(Get, TheDaysUpdateCheckKeepsTheDocumentClean) {
  auto slapd = ferroxtest::sharedSlapd();
  // The file is written anew in each pass, so the second run also starts without
  // last_update_check; a check recorded by the first run would otherwise let the second skip its
  // own. The empty format stands for the default, YAML.
  for (const Strings& format : {Strings{"-o", "json"}, Strings{}}) {
    // No check today yet.
    ferroxtest::spit(home / "cfg/config.yaml", "adUsername: " + slapd.adUsername +
                                                   "\nadPassword: " + slapd.adPassword +
                                                   "\niamUsername: iam\niamPassword: iam-pw\n");
    Strings words{"get", "contact", "--domain", "partner.example"};
    words.insert(words.end(), format.begin(), format.end());
    auto r = run(words);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Without this proof that the check took place, a clean standard output would show nothing.
    EXPECT_NE(r.err.find("already up-to-date\n"), std::string::npos) << "the check ran: " << r.err;
    if (format.empty()) {
      EXPECT_EQ(YAML::Load(r.out).size(), 3u) << r.out;
    } else {
      // The parser takes the whole of standard output and throws on text before or after the
      // document, so a stray line from the check would fail the test.
      EXPECT_EQ(nlohmann::json::parse(r.out).size(), 3u) << r.out;
    }
  }
}

TEST_F(Get, MissingDirectoryPasswordEndsBeforeAnyRead) {
  // There is no adPassword key here, while the check time is present, so the daily check gives the
  // program no reason to rewrite the file.
  writeConfig("adUsername: svc-ferroxctl\nIAMUsername: iam\n");
  // Read once before the three runs and compared after them, so a write by one of them shows.
  const std::string written = ferroxtest::slurp(home / "cfg/config.yaml");
  struct Case {
    Strings words;
    std::string message;
  } cases[] = {
      {{"get", "dbl"}, "Failed to create distribution list manager: "},
      {{"get", "kelgroup"}, "Failed to create kel group manager: "},
      {{"get", "contact"}, "Failed to create contact manager: "},
  };
  for (const auto& c : cases) {
    auto r = run(c.words);
    EXPECT_EQ(r.status, 1) << c.message;
    // The error is expected on standard output, and as its very first text, so nothing of a
    // listing may come before it.
    EXPECT_TRUE(r.out.starts_with(c.message)) << r.out;
    EXPECT_NE(r.out.find("empty password"), std::string::npos) << r.out;
  }
  EXPECT_EQ(ferroxtest::slurp(home / "cfg/config.yaml"), written)
      << "no write-back after a failure";
}

TEST_F(Get, FailedSearchEndsWithTheCommandsMessage) {
  // The sandbox's settings with the containers pointing at nothing.
  const std::string settings = home / "settings";
  // Copying a directory without options takes the files directly in it and not its subdirectories.
  // The shared settings stay untouched for other tests.
  std::filesystem::copy(requiredEnv("FERROXCTL_SANDBOX"), settings);
  // The test relies on these two values winning over the copied ones. They are enough to make all
  // three commands fail, get kelgroup included.
  ferroxtest::spit(settings + "/99-gone.json",
                   R"({"adListsContainer": "OU=Gone,dc=ad,dc=kel,dc=example",
                       "adContactsContainer": "OU=Gone,dc=ad,dc=kel,dc=example"})");
  struct Case {
    Strings words;
    std::string message;
  } cases[] = {
      {{"get", "dbl"}, "ERROR: loading mailing lists: "},
      {{"get", "kelgroup"}, "ERROR: loading groups: "},
      {{"get", "contact"}, "Failed to retrieve contacts: "},
  };
  for (const auto& c : cases) {
    Strings words = c.words;
    words.insert(words.begin(),
                 {requiredEnv("FERROXCTL_SANDBOX_BIN"), "--configDir", home / "cfg"});
    ferroxtest::ProcessOptions o;
    o.cwd = home.path();
    o.env = {{"HOME", home.path()}, {"FERROXCTL_SANDBOX", settings}};
    auto r = ferroxtest::runProcess(words, o);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_TRUE(r.out.starts_with(c.message)) << r.out;
    // This is the LDAP text for a search base that does not exist, so the directory's own answer
    // must follow the command's message.
    EXPECT_NE(r.out.find("No such object"), std::string::npos) << r.out;
  }
}

// Every get prints each form: JSON as one document, a name per line (the
// order of the YAML listing), a table with a header and a line per object.
// A format outside the set is refused before anything runs.
TEST_F(Get, EveryListingInEveryOutputForm) {
  // Pairs each command with the path at which its YAML items hold the name that the other forms
  // must repeat.
  const std::vector<std::pair<Strings, Strings>> listings = {
      {{"get", "dbl"}, {"distributionlist", "kelfields", "kelName"}},
      {{"get", "kelgroup"}, {"kelgroup", "kelfields", "kelName"}},
      {{"get", "contact", "-d", "partner.example"},
       {"adcontact", "contact", "mailbase", "primaryEmail"}},
  };
  for (const auto& [words, namePath] : listings) {
    SCOPED_TRACE(::testing::PrintToString(words));
    // The YAML listing is the yardstick: its names fix the count and order expected from the other
    // forms.
    auto yaml = run(words);
    ASSERT_EQ(yaml.status, 0) << yaml.out << yaml.err;
    const Strings names = namesIn(yaml.out, namePath);
    // An empty listing would make the comparisons below pass without meaning, and names.front()
    // needs an element.
    ASSERT_FALSE(names.empty());

    // Uses EXPECT because the fatal ASSERT macros need a function returning void, and this one
    // returns the output. Standard error must be empty too, which holds only because the
    // configuration says today's check is done.
    auto with = [&](std::string format) {
      Strings w = words;
      w.insert(w.end(), {"-o", format});
      auto r = run(w);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      return r.out;
    };
    const std::string json = with("json");
    EXPECT_EQ(json.find('\n'), json.size() - 1) << "one document on one line";
    EXPECT_EQ(nlohmann::json::parse(json).size(), names.size());

    Strings lines;
    std::istringstream in(with("name"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // getline drops the line breaks and yields no extra empty line for the last one, so the lines
    // compare directly with the names.
    EXPECT_EQ(lines, names);

    const std::string table = with("table");
    EXPECT_TRUE(table.starts_with("NAME ")) << table;
    // One line break per object and one for the header: the three contacts of partner.example give
    // four.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), std::ptrdiff_t(names.size() + 1));
    EXPECT_NE(table.find("\n" + names.front() + " "), std::string::npos) << table;

    Strings refused = words;
    refused.insert(refused.end(), {"-o", "xml"});
    auto r = run(refused);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"xml\" is not one of yaml, json, name, table"), std::string::npos)
        << r.out;
  }
}

// describe reads single objects through the IAM web service, as the
// sandbox's seeded IAM account.
class Describe : public Get {
 protected:
  // Replaces Get's SetUp without calling it, so the configuration is written once, with the seeded
  // account. A failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    auto account = ferroxsandbox::seededIamAccount(requiredEnv("FERROXCTL_SANDBOX_STATE"));
    ASSERT_TRUE(account) << account.error().message;
    iamPassword = account->password;
    writeIamConfig(account->username, account->password);
  }
  void writeIamConfig(const std::string& iamUser, const std::string& iamPw) {
    auto slapd = ferroxtest::sharedSlapd();
    writeConfig("adUsername: " + slapd.adUsername + "\nadPassword: " + slapd.adPassword +
                "\niamUsername: " + iamUser + "\niamPassword: " + iamPw + "\n");
  }

  // Kept apart from the configuration so that a test can search the output for it even after
  // writing a different password.
  std::string iamPassword;
};

TEST_F(Describe, KelgroupPrintsTheGroupTheIamServiceHolds) {
  auto r = run({"describe", "kelgroup", "morna-it"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // A single object is a mapping at the root, not a list as with get, and adfields stands beside
  // kelgroup instead of inside it.
  YAML::Node doc = YAML::Load(r.out);
  EXPECT_EQ(doc["kelgroup"]["kelfields"]["kelName"].as<std::string>(), "morna-it");
  EXPECT_EQ(doc["kelgroup"]["kelfields"]["kelDescription"].as<std::string>(), "IT team");
  EXPECT_EQ(doc["adfields"]["gidNumber"].as<std::string>(), "60001");
  EXPECT_TRUE(r.out.ends_with("\n\n")) << "the YAML text, then a line break";

  auto json = run({"describe", "kelgroup", "MORNA-Board", "-o", "JSON"});
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  auto parsed = nlohmann::json::parse(json.out);
  EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "compact JSON on one line";
  EXPECT_EQ(json.out.find(": "), std::string::npos) << json.out;
  // JSON has the fields flat at the root, whereas the YAML above nests kelName under kelgroup and
  // kelfields.
  EXPECT_EQ(parsed["kelName"], "MORNA-Board");
  EXPECT_EQ(parsed["members"], nlohmann::json::array({"asmith"}));

  auto name = run({"describe", "kelgroup", "MORNA-Board", "-o", "name"});
  EXPECT_EQ(name.out, "MORNA-Board\n");
}

// -v logs the directory's bind and the IAM web service's calls beside the
// document, which stays what it is without -v, and names no password.
TEST_F(Describe, VerboseLogsTheCallsOnStandardErrorBesideTheSameDocument) {
  // The run without -v supplies the expected document, so a log line on standard output would show
  // as a difference.
  auto plain = run({"describe", "kelgroup", "MORNA-Board", "-o", "json"});
  auto verbose = run({"-v", "describe", "kelgroup", "MORNA-Board", "-o", "json"});
  ASSERT_EQ(verbose.status, 0) << verbose.out << verbose.err;
  EXPECT_EQ(verbose.out, plain.out);
  for (const char* call :
       {"call directory bind ", "call IAM Read2 groupmgr/group/MORNA-Board: 200 in "})
    EXPECT_NE(verbose.err.find(call), std::string::npos) << call << "\n" << verbose.err;
  for (const std::string& secret : {std::string("iam-pw"), ferroxtest::sharedSlapd().adPassword})
    EXPECT_EQ(verbose.err.find(secret), std::string::npos) << "a password in the call log";
}

TEST_F(Describe, KelgroupOfAMissingGroupFailsWithTheNotFoundMessage) {
  auto r = run({"describe", "kelgroup", "morna-nothing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR: Failed to find group morna-nothing\n"), std::string::npos) << r.out;

  auto none = run({"describe", "kelgroup"});
  EXPECT_EQ(none.status, 1);
}

TEST_F(Describe, KelgroupRefusedByTheIamServiceNamesTheCauseButNoPassword) {
  // Replaces the file from SetUp, so the directory credentials stay valid and only the IAM sign-in
  // is refused.
  writeIamConfig("iam-ferroxctl", "wrong-password");
  auto r = run({"describe", "kelgroup", "morna-it"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR: Failed to load group: Iam method GetGroup return error with "
                       "status code 401 and message "),
            std::string::npos)
      << r.out;
  EXPECT_EQ((r.out + r.err).find("wrong-password"), std::string::npos);
  // The right password was never in this run's configuration, yet it is known to the service,
  // whose message is passed on to the operator.
  EXPECT_EQ((r.out + r.err).find(iamPassword), std::string::npos);
}

TEST_F(Describe, MailinglistInEachOutputForm) {
  auto yaml = run({"describe", "mailinglist", "morna-dbl-1"});
  ASSERT_EQ(yaml.status, 0) << yaml.out << yaml.err;
  YAML::Node doc = YAML::Load(yaml.out);
  EXPECT_EQ(doc["distributionlist"]["kelfields"]["kelName"].as<std::string>(), "morna-dbl-1");
  EXPECT_EQ(doc["distributionlist"]["mailbase"]["primaryEmail"].as<std::string>(),
            "board@morna.example");

  auto json = run({"describe", "mailinglist", "morna-dbl-1", "-o", "JSON"});
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "compact JSON on one line";
  auto parsed = nlohmann::json::parse(json.out);
  EXPECT_EQ(parsed["kelName"], "morna-dbl-1");
  // The comparison depends on order, and the members mix account names with the address of an
  // outside contact.
  EXPECT_EQ(parsed["members"], nlohmann::json::array({"jdoe", "asmith", "alice@partner.example"}));

  auto name = run({"describe", "mailinglist", "morna-dbl-1", "-o", "name"});
  EXPECT_EQ(name.out, "morna-dbl-1\n");
  auto table = run({"describe", "kelgroup", "morna-it", "-o", "table"});
  EXPECT_TRUE(table.out.starts_with("NAME ")) << table.out;
  EXPECT_NE(table.out.find("\nmorna-it "), std::string::npos) << table.out;

  // A format outside the set is refused (it used to print an empty line and succeed).
  auto xml = run({"describe", "mailinglist", "morna-dbl-1", "-o", "xml"});
  EXPECT_EQ(xml.status, 1);
  // The whole output is compared, so nothing of the list may be printed before the refusal.
  EXPECT_EQ(xml.out, "--outputFormat: \"xml\" is not one of yaml, json, name, table\n");

  auto missing = run({"describe", "mailinglist", "morna-dbl-999"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("ERROR: Mailing list: morna-dbl-999 was not found"), std::string::npos)
      << missing.out;
}

// A missing name is reported after the others are deleted, and fails the run.
TEST_F(Describe, DeleteDblDeletesWhatExistsAndReportsTheRest) {
  // This test deletes entries, so it needs a directory of its own; the shared one must keep
  // morna-dbl-42 for the listing tests.
  ferroxtest::PrivateInstitution institution;
  // Has to be set before the first run(), which otherwise falls back to the shared sandbox's
  // settings.
  settings = institution.writeSettings(home / "settings");
  writeConfig("adUsername: " + institution.directory().adUsername +
              "\nadPassword: " + institution.directory().adPassword +
              "\niamUsername: " + institution.iam().username() +
              "\niamPassword: " + institution.iam().password() + "\n");
  // The missing name is given first on purpose: the deletion is still reported ahead of the error.
  auto r = run({"delete-dbl", "morna-dbl-999", "morna-dbl-42"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out,
            "deleted morna-dbl-42\n"
            "ERROR: distribution list morna-dbl-999 was not found\n");
  // Asks the directory itself instead of trusting the program's output. The filter for morna-dbl-1
  // is an exact match, so it finds one entry and not morna-dbl-1000.
  EXPECT_TRUE(institution.find("(cn=morna-dbl-42)").empty());
  EXPECT_EQ(institution.find("(cn=morna-dbl-1)").size(), 1u);

  // Both names are missing now, the first because the previous run deleted it. The message turns
  // plural and keeps the order of the arguments.
  auto none = run({"delete-dbl", "morna-dbl-42", "morna-dbl-998"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "ERROR: distribution lists morna-dbl-42, morna-dbl-998 were not found\n");
  EXPECT_EQ(institution.find("(cn=morna-dbl-1)").size(), 1u);

  // Makes the service answer the lookup with a server error, which must end the run with the list
  // still in place and not be taken for a missing one.
  institution.iam().script("Read1", {.status = 500, .body = "down"});
  auto failed = run({"delete-dbl", "morna-dbl-1"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find("Failed to retrieve dbl\n"), std::string::npos) << failed.out;
  EXPECT_EQ(institution.find("(cn=morna-dbl-1)").size(), 1u);
}

}  // namespace
