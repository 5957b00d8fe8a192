// sync dbl against a private institution, as an operator runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "cliupdater/updater/check_time.hpp"
#include "fake/signin_service.hpp"
#include "testing/operator_home.hpp"
#include "testing/private_institution.hpp"
#include "testing/process.hpp"

namespace {

using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using Strings = std::vector<std::string>;

// Runs the real sync command on YAML list files in a temporary home and then reads the private
// institution's directory to see what happened. Each test writes files below dbls, calls sync, and
// checks the exit status, the printed text, the list entries and the counters of the provisioning
// and IAM services. Directory dumps and counters are taken before a run and compared afterwards,
// which is how the tests prove that a rehearsal, a rejected input or a converged run changed
// nothing. The YAML texts are edited by string replacement, so their exact wording matters to the
// tests.
constexpr const char* kBoard = R"(- identifier: 7
  type: groupMembers
  displayName: Board
  primaryEmail: board7@morna.example
  emailAliases: [vorstand7@morna.example]
  orgKey: MORNA
  ownerGroup: morna-vs
  memberGroups: [morna-vs]
  memberEmails: [alice@partner.example]
)";

// A second list with the organisation key in small letters and without aliases or contacts, so
// these keys may be left out. It serves as an extra file beside the board, or replaces the board's
// file to make list 7 undesired.
constexpr const char* kIt = R"(- identifier: 8
  type: groupMembers
  displayName: IT
  primaryEmail: it8@morna.example
  orgKey: morna
  ownerGroup: morna-it
  memberGroups: [morna-it]
)";

// GoogleTest builds a new fixture for each test, so counters start afresh and no list survives
// from one test to the next.
class SyncDbl : public ::testing::Test {
 protected:
  void SetUp() override {
    ferroxtest::spit(home / "dbls/a.yaml", kBoard);
    // It has an identifier but no type. It stays in the folder during the tests, so each run over
    // dbls also shows that such a file does not disturb the others.
    ferroxtest::spit(home / "dbls/b.yml", "- identifier: 9\n");  // not a list file
  }
  ProcessResult run(Strings words, const std::string& input = "") { return home.run(words, input); }
  // The default argument suppresses the questions. A test that wants to answer them passes an
  // empty list, and then the input holds one answer per line.
  ProcessResult sync(Strings extra = {"--skipConfirmation"}, const std::string& input = "") {
    Strings words = {"sync", "dbl", "-f", "dbls"};
    words.insert(words.end(), extra.begin(), extra.end());
    return run(words, input);
  }
  // The list entry as the directory holds it.
  std::optional<ferroxctl::LdapEntry> list(int number) {
    // The directory name is built from the identifier: 7 is looked up as morna-dbl-7. No match
    // gives nullopt, which the tests read as "not created" or "deleted".
    auto found = institution.find("(cn=morna-dbl-" + std::to_string(number) + ")");
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  static Strings memberNames(const ferroxctl::LdapEntry& e) {
    Strings out;
    for (auto dn : e.GetAttributeValues("member")) {
      // Skips the three characters of "CN=" and stops at the first comma: in "CN=jkeller,OU=..."
      // the comma is at 10, so seven characters from position 3 give "jkeller".
      auto comma = dn.find(',');
      out.push_back(dn.substr(3, comma - 3));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Sums the calls that can alter a list or its members since the institution started. The number
  // only grows, so tests compare it before and after a run; an operation not called yet counts as
  // zero.
  int changes() {
    auto f = institution.ferroxapi().callCounts();
    return f["CreateDistributionList"] + f["EditDistributionList"] + f["DeleteDistributionList"] +
           institution.iam().calls()["ModifyPutMembers1"];
  }
  std::string dump() { return institution.dump(); }

  // Every printout of `r` and every report written so far.
  Strings outputs(const ProcessResult& r) {
    Strings out{r.out, r.err};
    // The folder is read at the time of the call, so reports of earlier runs in the same test are
    // included too.
    for (const auto& f : std::filesystem::directory_iterator(home / "tmp"))
      out.push_back(ferroxtest::slurp(f.path()));
    return out;
  }
  std::string postExecutionReport() {
    std::string found;
    // With several matching reports the last one visited wins, and the visiting order is
    // unspecified. Call it while only one run has written such a report. An empty result means
    // none was found.
    for (const auto& f : std::filesystem::directory_iterator(home / "tmp"))
      if (f.path().filename().string().find("post-execution-report.yaml") != std::string::npos)
        found = ferroxtest::slurp(f.path());
    return found;
  }

  // Members are built in the order they are declared: the home needs the settings written by the
  // institution into the settings folder, and the secrets refer to the home. Reordering them would
  // use objects that do not exist yet.
  ferroxtest::PrivateInstitution institution{
      ferroxtest::slurp(requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed/org.ldif")};
  ferroxtest::TempDir settings;
  ferroxtest::OperatorHome home{institution.writeSettings(settings.path()),
                                ferroxtest::institutionCredentials(institution)};
  const Strings& secrets = home.secrets();  // the configured passwords
};

TEST_F(SyncDbl, CreatesListsConvergesUpdatesAndDeletesOnlyWhenConfirmed) {
  // Rehearsals change nothing: a dry run, a "no" at the question, no answer at all.
  const std::string seeded = dump();
  EXPECT_EQ(sync({"--skipConfirmation", "--dryRun"}).status, 0);
  sync({}, "n\n");
  sync({}, "");
  EXPECT_EQ(dump(), seeded);
  // The dump alone would miss a request that left the directory as it was; the counters show that
  // none was sent.
  EXPECT_EQ(changes(), 0);

  auto first = sync();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  auto board = list(7);
  ASSERT_TRUE(board) << first.out;
  EXPECT_EQ(board->GetAttributeValue("mail"), "board7@morna.example");
  EXPECT_EQ(board->GetAttributeValue("displayName"), "Board (MORNA)");
  Strings proxies = board->GetAttributeValues("proxyAddresses");
  EXPECT_NE(std::find(proxies.begin(), proxies.end(), "smtp:vorstand7@morna.example"),
            proxies.end());
  // Accounts of the group and its subgroups, found though the organisation
  // key is written in capitals, and the contact.
  EXPECT_EQ(memberNames(*board),
            (Strings{"alice@partner.example", "jkeller", "lmeier", "mfischer", "sbrunner"}));
  // The file with identifier 9 was in the folder during this run, yet no list came of it.
  EXPECT_FALSE(list(9));

  // Converged: a second run changes nothing.
  int before = changes();
  auto second = sync();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(changes(), before) << second.out;

  // A changed alias and a new member group are one update and one member change.
  std::string changed = kBoard;
  // Replaces the nine characters of the old alias name, which occurs once in the text.
  changed.replace(changed.find("vorstand7"), 9, "vorstand77");
  // The search text runs on into the next line to pick the memberGroups entry, but only its first
  // ten characters, "[morna-vs]", are replaced.
  changed.replace(changed.find("[morna-vs]\n  member"), 10, "[morna-vs, morna-it]");
  ferroxtest::spit(home / "dbls/a.yaml", changed);
  auto third = sync();
  ASSERT_EQ(third.status, 0) << third.out << third.err;
  proxies = list(7)->GetAttributeValues("proxyAddresses");
  EXPECT_NE(std::find(proxies.begin(), proxies.end(), "smtp:vorstand77@morna.example"),
            proxies.end());
  // Whole values are compared, so the new vorstand77 address does not count as the old one. The
  // old alias must be gone, not merely joined by the new.
  EXPECT_EQ(std::find(proxies.begin(), proxies.end(), "smtp:vorstand7@morna.example"),
            proxies.end());
  // The institution spells one account "TMueller": the same member as "tmueller".
  EXPECT_EQ(memberNames(*list(7)),
            (Strings{"TMueller", "alice@partner.example", "jkeller", "lmeier", "lschmid",
                     "mfischer", "nweber", "sbrunner"}));
  before = changes();
  // If "TMueller" and "tmueller" counted as different members, this run would send another member
  // change.
  auto fourth = sync();
  ASSERT_EQ(fourth.status, 0) << fourth.out << fourth.err;
  EXPECT_EQ(changes(), before) << "converged again: " << fourth.out;

  // A removed file plans a delete, which waits for its own confirmation.
  ferroxtest::spit(home / "dbls/a.yaml", kIt);
  // The first answer lets the creation go ahead, the second refuses the delete, so both lists
  // exist afterwards.
  auto declined = sync({}, "y\nn\n");
  EXPECT_TRUE(list(7)) << declined.out;
  EXPECT_TRUE(list(8)) << declined.out;
  // List 8 exists by now, so the delete is what remains, and it still takes both answers.
  auto confirmed = sync({}, "y\ny\n");
  EXPECT_EQ(confirmed.status, 0) << confirmed.out << confirmed.err;
  EXPECT_FALSE(list(7)) << confirmed.out;
}

TEST_F(SyncDbl, AnAddressSpelledInCapitalsIsTheSameAddress) {
  ASSERT_EQ(sync().status, 0);
  // The file spells the list's addresses and a member contact's in capitals
  // and renames the list: one update, which keeps the alias, the member and
  // the directory's spelling, and the next run plans nothing.
  std::string spelled = kBoard;
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"board7@morna.example", "Board7@MORNA.example"},
           {"vorstand7@morna.example", "Vorstand7@Morna.example"},
           {"[alice@partner.example]", "[Alice@Partner.example]"},
           {"displayName: Board", "displayName: Board Team"}})
    spelled.replace(spelled.find(from), from.size(), to);
  ferroxtest::spit(home / "dbls/a.yaml", spelled);
  auto renamed = sync();
  ASSERT_EQ(renamed.status, 0) << renamed.out << renamed.err;
  auto board = list(7);
  ASSERT_TRUE(board);
  // The rename proves that an update really was carried out; without it, the unchanged addresses
  // below would say little.
  EXPECT_EQ(board->GetAttributeValue("displayName"), "Board Team (MORNA)") << renamed.out;
  EXPECT_EQ(board->GetAttributeValue("mail"), "board7@morna.example");
  // The exact list also rules out a second copy of an address in the other spelling. The capital
  // SMTP prefix marks the primary address, the small one an alias.
  EXPECT_EQ(board->GetAttributeValues("proxyAddresses"),
            (Strings{"SMTP:board7@morna.example", "smtp:vorstand7@morna.example"}))
      << renamed.out;
  EXPECT_EQ(memberNames(*board),
            (Strings{"alice@partner.example", "jkeller", "lmeier", "mfischer", "sbrunner"}))
      << renamed.out;
  int before = changes();
  auto again = sync();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(changes(), before) << again.out;
}

TEST_F(SyncDbl, BadInputStopsBeforeTheFirstChange) {
  const std::string seeded = dump();
  struct Case {
    std::string file, text, message;
  };
  // The board's valid file stays beside each bad one, so a run that acted before checking
  // everything would create list 7. The second case replaces only the owner group, the first
  // "morna-vs" followed by a line end. It also repeats identifier 7, yet the unknown group is the
  // message looked for. In the fourth, the 15 characters of "- identifier: 8" give way to
  // identifier 1000.
  for (const auto& k : std::vector<Case>{
           {"c.yaml", "- identifier: [7\n", "c.yaml"},
           {"c.yaml",
            std::string(kBoard).replace(std::string(kBoard).find("morna-vs\n"), 8, "nope"),
            "Group with name nope does not exist\n"},
           {"c.yaml", kBoard,
            "Distribuiton list with name morna-dbl-7 is not unique, possibly duplicate identifier "
            "7\n"},
           {"c.yaml", std::string(kIt).replace(0, 15, "- identifier: 1000"),
            "Distribution list morna-dbl-1000 has identifier 1000"},
           {"c.yaml",
            "- {identifier: 9, type: groupMembers, primaryEmail: x9@morna.example, orgKey: morna, "
            "ownerGroup: morna-it}\n",
            "DisplayName"},
       }) {
    ferroxtest::spit(home / ("dbls/" + k.file), k.text);
    auto r = sync();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(k.message), std::string::npos) << k.message << "\n" << r.out;
    EXPECT_EQ(dump(), seeded);
  }
  EXPECT_EQ(changes(), 0);
  // With the last bad file gone, the next failure can only come from the missing -f option. That
  // is why run is used there: sync would add the option.
  std::remove((home / "dbls/c.yaml").c_str());
  auto missing = run({"sync", "dbl"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Input yaml file can not be empty\n"), std::string::npos);
}

TEST_F(SyncDbl, RefusedChangeIsReportedAndNoOutputShowsASecret) {
  // Two lists are needed to see whether the run continues after a refusal.
  ferroxtest::spit(home / "dbls/c.yaml", kIt);
  // The provisioning service refuses every request from now on.
  institution.ferroxapi().setScript({morna::ferroxapi::ENQUEUED, morna::ferroxapi::ERROR});
  auto refused = sync({"--skipConfirmation", "--outputYaml"});
  EXPECT_FALSE(list(7)) << refused.out;
  EXPECT_FALSE(list(8)) << refused.out;
  const std::string report = postExecutionReport();
  // Stops here when no report was written, since the searches below would then fail without
  // showing the reason.
  ASSERT_FALSE(report.empty()) << refused.out << refused.err;
  // Both refusals are in the outcome: the run went on after the first one.
  for (const char* name : {"morna-dbl-7", "morna-dbl-8"})
    EXPECT_NE(report.find(std::string("{create ") + name), std::string::npos) << report;
  EXPECT_NE(report.find("ExecutionResult: Error"), std::string::npos) << report;
  EXPECT_NE(report.find("failed to create resource"), std::string::npos) << report;

  // Then a real run, with the HTML reports: nothing anywhere shows a password.
  institution.ferroxapi().setScript({morna::ferroxapi::FINISHED});
  auto created = sync();
  ASSERT_EQ(created.status, 0) << created.out << created.err;
  EXPECT_TRUE(list(7)) << created.out;
  for (const auto& runResult : {refused, created})
    for (const auto& text : outputs(runResult))
      for (const auto& secret : secrets) {
        // An empty string is found in any text, so an empty password would look like a leak. This
        // names the real cause.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
      }
}

TEST_F(SyncDbl, ConvergedRunReadsNoMoreThanTheCachesAllow) {
  ferroxtest::spit(home / "dbls/c.yaml", kIt);
  ASSERT_EQ(sync().status, 0);
  // Copies of the counters, taken after the lists were created, so that the second run can be
  // measured alone.
  auto iamBefore = institution.iam().calls();
  auto fxBefore = institution.ferroxapi().callCounts();
  auto second = sync();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  std::map<std::string, int> iam;
  for (const auto& [method, n] : institution.iam().calls())
    if (n != iamBefore[method]) iam[method] = n - iamBefore[method];
  std::map<std::string, int> fx;
  for (const auto& [method, n] : institution.ferroxapi().callCounts())
    if (n != fxBefore[method]) fx[method] = n - fxBefore[method];
  // Nothing to change: no provisioning call at all, and IAM is asked for
  // members once at most per list.
  EXPECT_EQ(fx, (std::map<std::string, int>{})) << second.out;
  EXPECT_EQ(iam["ModifyPutMembers1"], 0);
  int total = 0;
  for (const auto& [method, n] : iam) total += n;
  // Two lists exist, 7 and 8, so one member query for each makes 2 the limit.
  EXPECT_LE(total, 2) << testing::PrintToString(iam);
}

TEST_F(SyncDbl, EmptyDesiredStateDeletesOnlyWithAllowDeleteAll) {
  ASSERT_EQ(sync().status, 0);
  ASSERT_TRUE(list(7));
  std::remove((home / "dbls/a.yaml").c_str());  // only the non-list file is left
  const std::string held = dump();
  // Both answers are supplied, so the refusal cannot be put down to a missing confirmation.
  auto stopped = sync({}, "y\ny\n");
  EXPECT_EQ(stopped.status, 1) << stopped.out;
  EXPECT_NE(stopped.out.find("pass --allowDeleteAll if that is intended"), std::string::npos)
      << stopped.out;
  EXPECT_EQ(dump(), held);
  // The option lifts the refusal but confirmations are still answered. There are more answers than
  // the two a delete took above, so input does not run short.
  auto allowed = sync({"--allowDeleteAll"}, "y\ny\ny\ny\ny\n");
  EXPECT_EQ(allowed.status, 0) << allowed.out << allowed.err;
  EXPECT_FALSE(list(7)) << allowed.out;
}

}  // namespace
