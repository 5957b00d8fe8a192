// sync mailbox against a private institution and a private mail server, as
// an operator runs it: the kind's own stories (the stories every kind tells
// are in sync_kinds_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/text.hpp"
#include "testing/sync_kind_fixture.hpp"

namespace {

using ferroxtest::KindRun;
using ferroxtest::ProcessResult;
using ferroxtest::requiredEnv;
using ferroxtest::Strings;
namespace fs = std::filesystem;

// The group whose members the tool may edit.
constexpr const char* kTemporaryGroup =
    R"(dn: CN=morna-temp-mailuser,OU=Custom,OU=Lists,OU=MORNA,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: group
cn: morna-temp-mailuser
name: morna-temp-mailuser
description: Accounts the tool may edit
)";

// The web team (lschmid, and tmueller, whose account the directory spells
// TMueller) gets MORNA mailboxes.
constexpr const char* kService = R"(- displayName: MORNA web
  orgKey: morna
  mailboxQuota: 5
  memberGroups: [morna-it-web]
)";

struct Passwords {
  std::string owner, mailbox, ldap;
};
// The password file's rows by mailbox account (its passwords hold no comma).
std::map<std::string, Passwords> passwordRows(const std::string& csv) {
  std::map<std::string, Passwords> rows;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "primary_kelid,mailbox_kelid,mailbox_password,ldap_password");
  while (std::getline(lines, line)) {
    Strings cells;
    std::istringstream cellStream(line);
    for (std::string cell; std::getline(cellStream, cell, ',');) cells.push_back(cell);
    EXPECT_EQ(cells.size(), 4u) << line;
    if (cells.size() == 4) rows[cells[1]] = {cells[0], cells[2], cells[3]};
  }
  return rows;
}

}  // namespace

namespace ferroxtest {

SyncKind mailboxKind() {
  SyncKind k;
  k.name = "Mailbox";
  k.words = {"sync", "mailbox"};
  const std::string seed = requiredEnv("FERROXCTL_SOURCE_DIR") + "/sandbox/seed";
  k.ldif = slurp(seed + "/org.ldif") + "\n" + kTemporaryGroup;
  k.mails = true;
  k.files = {{"data/mail-general-config.yaml", slurp(seed + "/data/mail-general-config.yaml")},
             {"data/mail-service.yaml", kService},
             {"data/mail-special-snowflakes.yaml", "{}\n"}};
  // Both directories but the temporary group, which even a dry run extends.
  k.dumpSkipping = "cn=morna-temp-mailuser,";
  k.dumpAccounts = true;
  k.changeCalls = everyChangeCall();
  std::erase(k.changeCalls, "iam UpdatePutGroupMembers2");
  // A converged run reads the temporary group and puts the accounts into it.
  k.convergedIamCalls = 2;
  k.dryRunSays = "Dry run: the accounts are added to the temporary mail group";
  k.badInputs = {
      {{"data/mail-service.yaml", "- orgKey: [morna\n"}, "mail-service.yaml"},
      {{"data/mail-general-config.yaml", "- orgKey: {\n"}, "mail-general-config.yaml"},
      {{"data/mail-special-snowflakes.yaml", "morna-lschmid: [not, a, mapping\n"},
       "mail-special-snowflakes.yaml"},
  };
  // The IAM web service refuses one persona; the other mailbox is made.
  k.refuse = iamRefusesOnce("CreateUser1");
  k.accept = iamAccepts;
  k.refusedReportSays = {"IAM is down"};
  k.refusedRunSays = {"IAM is down"};
  k.madeOnceAccepted = {"(cn=morna-lschmid)", "(cn=morna-tmueller)"};
  return k;
}

}  // namespace ferroxtest

namespace {

class SyncMailbox : public ::testing::Test {
 protected:
  ProcessResult sync(Strings extra = {"--skipConfirmation"}, const std::string& input = "") {
    return k.sync(std::move(extra), input);
  }
  std::optional<ferroxsandbox::LdapEntry> account(const std::string& cn) {
    return k.entry("(cn=" + cn + ")");
  }
  std::string dump() { return k.dump(); }
  int changes() { return k.changes(); }
  // Every file the run left in the working directory except the password
  // file, and except the configuration file, which holds the configured secrets.
  std::string outputs(bool withConfiguration = true) {
    std::string all;
    for (const auto& f : fs::recursive_directory_iterator(home.path()))
      if (f.is_regular_file() && f.path().filename() != "created_mailboxes.csv" &&
          (withConfiguration || f.path().filename() != "config.yaml"))
        all += ferroxtest::slurp(f.path());
    return all;
  }

  KindRun k{ferroxtest::mailboxKind()};
  ferroxtest::PrivateInstitution& institution = k.institution();
  const ferroxtest::OperatorHome& home = k.home();
  const ferroxtest::SmtpInfo& smtp = k.smtp();
};

TEST_F(SyncMailbox, CreatesTheMailboxMailsTheOwnerAndConverges) {
  auto callsBefore = institution.iam().calls();
  auto ferroxBefore = institution.ferroxapi().callCounts();
  auto first = sync({"--skipConfirmation", "--outputPasswords", "--outputYaml"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  // One group read and one group change for the run; per mailbox one persona and one mailbox.
  auto calls = institution.iam().calls();
  for (const auto& [operation, count] : std::map<std::string, int>{
           {"Read2", 1}, {"UpdatePutGroupMembers2", 1}, {"CreateUser1", 2}, {"CreateMailbox1", 2}})
    EXPECT_EQ(calls[operation] - callsBefore[operation], count) << operation;
  // And one provisioning request per mailbox: its passwords.
  EXPECT_EQ(institution.ferroxapi().callCounts()["EditMailbox"] - ferroxBefore["EditMailbox"], 2);
  auto box = account("morna-lschmid");
  ASSERT_TRUE(box) << first.out;
  EXPECT_EQ(box->GetAttributeValue("mail"), "luca.schmid@morna.example") << first.out;
  EXPECT_TRUE(account("morna-tmueller")) << first.out;
  EXPECT_NE(first.out.find("Creating mailbox for user: morna-lschmid\n"), std::string::npos);

  // One mail per new mailbox, with the credentials, to its owner.
  auto mails = smtp.mails();
  ASSERT_EQ(mails.size(), 2u);
  auto owners = [](const nlohmann::json& m) {
    Strings to = m["rcpt_tos"];
    return std::find_if(to.begin(), to.end(),
                        [](const std::string& r) { return r.starts_with("lschmid@"); }) != to.end();
  };
  auto mail = std::find_if(mails.begin(), mails.end(), owners);
  ASSERT_NE(mail, mails.end());
  EXPECT_EQ(ferroxtest::mailHeader((*mail)["content"], "Subject"), "[MORNA] Mailbox Created");

  // The password file, owner-only, holds both passwords; no output shows either.
  struct stat st {};
  ASSERT_EQ(stat((home / "tmp/created_mailboxes.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  auto csv = ferroxtest::slurp(home / "tmp/created_mailboxes.csv");
  auto rows = passwordRows(csv);
  ASSERT_EQ(rows.size(), 2u) << csv;
  ASSERT_TRUE(rows.contains("morna-lschmid")) << csv;
  EXPECT_EQ(rows["morna-lschmid"].owner, "lschmid");
  const std::string everything = first.out + first.err + outputs();
  for (const auto& secret : {rows["morna-lschmid"].mailbox, rows["morna-lschmid"].ldap}) {
    ASSERT_GE(secret.size(), 16u) << csv;
    EXPECT_EQ(everything.find(secret), std::string::npos) << "a password leaked";
    EXPECT_NE(ferroxtest::mailBody((*mail)["content"]).find(secret), std::string::npos)
        << "the owner's mail carries it";
  }
  for (const auto& [box, pw] : rows)
    for (const auto& secret : {pw.mailbox, pw.ldap})
      EXPECT_EQ(everything.find(secret), std::string::npos) << box << ": a password leaked";
  const std::string shown = first.out + first.err + outputs(false);
  ASSERT_FALSE(home.secrets().empty());
  for (const auto& secret : home.secrets())
    EXPECT_EQ(shown.find(secret), std::string::npos) << "a configured password leaked";
  // Both reports of the real run were written (and searched above).
  int written = 0;
  for (const auto& name : home.reports())
    written += name.find("pre-execution") != std::string::npos ||
               name.find("post-execution") != std::string::npos;
  EXPECT_GE(written, 2) << ::testing::PrintToString(home.reports());
  // Each new mailbox account opens with the passwords its owner was sent, and
  // with no other: the mailbox password in the directory, the LDAP password in
  // the account directory.
  const auto& where = institution.instance();
  for (const auto& [box, pw] : rows) {
    const std::string ad = "CN=" + box + "," + where.peopleContainer();
    const std::string ldap = "cn=" + box + "," + where.accountsPeople();
    EXPECT_TRUE(institution.binds(ad, pw.mailbox)) << box;
    EXPECT_TRUE(institution.binds(ldap, pw.ldap)) << box;
    for (const auto& dn : {ad, ldap})
      for (const auto& wrong : {pw.mailbox + "x", pw.ldap + "x", std::string("not-the-password#")})
        EXPECT_FALSE(institution.binds(dn, wrong)) << dn << " opens with a wrong password";
    EXPECT_FALSE(institution.binds(ad, pw.ldap)) << box << ": the passwords are swapped";
    EXPECT_FALSE(institution.binds(ldap, pw.mailbox)) << box << ": the passwords are swapped";
  }

  // Converged: a second run changes and mails nothing.
  int before = changes();
  auto second = sync();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(changes(), before) << second.out;
  EXPECT_EQ(smtp.mails().size(), 2u);
}

// Mailboxes are never deleted, so a service file that no longer names any
// group costs nothing: the run plans nothing and does not ask for an override
// against mass deletion.
TEST_F(SyncMailbox, AnEmptiedServiceFileIsAnOrdinaryRunThatDeletesNothing) {
  ASSERT_EQ(sync().status, 0);
  ASSERT_TRUE(account("morna-lschmid"));
  ferroxtest::spit(home / "data/mail-service.yaml", "[]\n");
  const std::string held = dump();
  const int before = changes();
  auto r = sync();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("--allowDeleteAll"), std::string::npos) << r.out;
  EXPECT_EQ(dump(), held);
  EXPECT_EQ(changes(), before);
  EXPECT_TRUE(account("morna-lschmid") && account("morna-tmueller"));
}

TEST_F(SyncMailbox, AnAddressTheDirectorySpellsInCapitalsIsTheSameAddress) {
  ASSERT_EQ(sync().status, 0);
  // Someone respelled the mailbox's addresses in capitals in the directory:
  // the desired addresses (lower case) are the same ones, so nothing is
  // planned, and the addresses stay as the directory spells them.
  auto box = account("morna-lschmid");
  ASSERT_TRUE(box);
  auto upper = [](const std::string& s) { return ferroxctl::upperAscii(s); };
  Strings proxies;
  for (const auto& v : box->GetAttributeValues("proxyAddresses")) {
    auto colon = v.find(':');
    proxies.push_back(v.substr(0, colon + 1) + upper(v.substr(colon + 1)));
  }
  const std::string mail = upper(box->GetAttributeValue("mail"));
  ASSERT_TRUE(institution.admin().modify(
      box->dn, {{ferroxsandbox::AttributeChange::Replace, "mail", {mail}},
                {ferroxsandbox::AttributeChange::Replace, "proxyAddresses", proxies}}));
  int before = changes();
  auto again = sync();
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(changes(), before) << again.out;
  EXPECT_EQ(account("morna-lschmid")->GetAttributeValue("mail"), mail);
  EXPECT_EQ(account("morna-lschmid")->GetAttributeValues("proxyAddresses"), proxies);
}

TEST_F(SyncMailbox, WithoutTheTemporaryGroupNothingIsChanged) {
  const std::string seeded = dump();
  // Bad input stops before the temporary group is extended.
  ferroxtest::spit(home / "data/mail-service.yaml", "- orgKey: [morna\n");
  EXPECT_EQ(sync().status, 1);
  EXPECT_TRUE(account("morna-temp-mailuser")->GetAttributeValues("member").empty());
  ferroxtest::spit(home / "data/mail-service.yaml", kService);
  // Without the temporary group nothing can be edited: the run stops before any change.
  ASSERT_TRUE(institution.admin().remove(
      "CN=morna-temp-mailuser,OU=Custom,OU=Lists,OU=MORNA,dc=ad,dc=kel,dc=example"));
  auto r = sync();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("The temporary mail group morna-temp-mailuser does not exist in the "
                       "institution; without it no mailbox can be edited. Nothing was changed."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(dump(), seeded);
  EXPECT_EQ(changes(), 0);
  EXPECT_TRUE(smtp.mails().empty());
}

TEST_F(SyncMailbox, WithoutMailTheMailboxesAreCreatedAndNoMailIsSent) {
  auto r = sync({"--skipConfirmation", "--doNotSendEmails"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(account("morna-lschmid")) << r.out;
  EXPECT_TRUE(account("morna-tmueller")) << r.out;
  size_t skipped = 0;
  for (auto at = r.out.find("Sending out confirmation email was skipped"); at != std::string::npos;
       at = r.out.find("Sending out confirmation email was skipped", at + 1))
    ++skipped;
  EXPECT_EQ(skipped, 2u) << r.out;
  EXPECT_TRUE(smtp.mails().empty());
  EXPECT_FALSE(fs::exists(home / "tmp/created_mailboxes.csv")) << "written only when asked for";
}

// Mailboxes made without mails keep their passwords pending, and each run
// names them with "reset-password NAME". Resetting one mails its owner new
// passwords and ends its reminder; the other is named until it is reset too
// (here without mail, which leaves the output file as the record).
TEST_F(SyncMailbox, AResetPasswordEndsTheReminderOfTheMailboxItResets) {
  auto reminds = [](const std::string& out, const std::string& box) {
    return out.find("Run `ferroxctl reset-password " + box + "`") != std::string::npos;
  };
  const std::string pendingFile = home / "tmp/pending_mailbox_passwords.csv";
  auto made = sync({"--skipConfirmation", "--doNotSendEmails"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  auto before = passwordRows(ferroxtest::slurp(pendingFile));
  ASSERT_EQ(before.size(), 2u) << ferroxtest::slurp(pendingFile);
  EXPECT_TRUE(reminds(made.out, "morna-lschmid") && reminds(made.out, "morna-tmueller"))
      << made.out;

  auto reset = home.run({"reset-password", "morna-lschmid"});
  ASSERT_EQ(reset.status, 0) << reset.out << reset.err;
  auto mails = smtp.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(std::string(mails[0]["rcpt_tos"][0]).starts_with("lschmid@")) << mails[0];
  auto after = passwordRows(ferroxtest::slurp(pendingFile));
  EXPECT_FALSE(after.contains("morna-lschmid")) << ferroxtest::slurp(pendingFile);
  ASSERT_TRUE(after.contains("morna-tmueller")) << ferroxtest::slurp(pendingFile);
  EXPECT_EQ(after["morna-tmueller"].ldap, before["morna-tmueller"].ldap);
  auto next = sync();
  ASSERT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_FALSE(reminds(next.out, "morna-lschmid")) << next.out;
  EXPECT_TRUE(reminds(next.out, "morna-tmueller")) << next.out;

  auto quiet = home.run({"reset-password", "--doNotSendEmails", "morna-tmueller"});
  ASSERT_EQ(quiet.status, 0) << quiet.out << quiet.err;
  EXPECT_TRUE(passwordRows(ferroxtest::slurp(pendingFile)).empty());
  EXPECT_EQ(smtp.mails().size(), 1u);
  auto last = sync();
  ASSERT_EQ(last.status, 0) << last.out << last.err;
  EXPECT_FALSE(reminds(last.out, "morna-tmueller")) << last.out;
}

// --doNotUseFerroxApi allows the IAM web service only: the mailboxes are made,
// the provisioning service is asked nothing, the owner is told which password
// was not set, and a second run with the option creates nothing.
TEST_F(SyncMailbox, WithoutTheProvisioningServiceNothingIsSentToItAndTheOwnerIsTold) {
  auto first = sync({"--skipConfirmation", "--doNotUseFerroxApi", "--outputPasswords"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_TRUE(account("morna-lschmid")) << first.out;
  EXPECT_TRUE(institution.ferroxapi().callCounts().empty()) << first.out;
  auto rows = passwordRows(ferroxtest::slurp(home / "tmp/created_mailboxes.csv"));
  ASSERT_TRUE(rows.contains("morna-lschmid"));
  EXPECT_EQ(rows["morna-lschmid"].mailbox,
            "(not set: the provisioning service was not used; ask the IT team)");
  auto mails = smtp.mails();
  ASSERT_EQ(mails.size(), 2u);
  for (const auto& m : mails)
    EXPECT_NE(ferroxtest::mailBody(m["content"]).find("(not set: the provisioning service"),
              std::string::npos);

  const int made = changes();
  auto second = sync({"--skipConfirmation", "--doNotUseFerroxApi"});
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(changes(), made) << second.out;
  EXPECT_TRUE(institution.ferroxapi().callCounts().empty()) << second.out;
  EXPECT_EQ(smtp.mails().size(), 2u);
}

TEST_F(SyncMailbox, OneChangeAtATimeDoesOnlyWhatWasAccepted) {
  // Yes to the run and to the first mailbox, no (an empty answer) to the second.
  auto r = sync({"--actionLevelConfirmation", "--outputPasswords"}, "y\ny\n\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const bool lschmid = account("morna-lschmid").has_value();
  const bool tmueller = account("morna-tmueller").has_value();
  EXPECT_NE(lschmid, tmueller) << "exactly the accepted mailbox exists\n" << r.out;
  EXPECT_EQ(smtp.mails().size(), 1u);
  EXPECT_EQ(passwordRows(ferroxtest::slurp(home / "tmp/created_mailboxes.csv")).size(), 1u);
}

TEST_F(SyncMailbox, ARefusedChangeIsReportedAndTheRunGoesOn) {
  institution.iam().script("CreateUser1", {.status = 500,
                                           .body = R"({"message":"IAM is down"})",
                                           .contentType = "application/json",
                                           .times = 1});
  auto r = sync({"--skipConfirmation", "--outputPasswords", "--outputYaml"});
  ASSERT_EQ(r.status, 1) << "a failed change fails the run: " << r.out << r.err;
  EXPECT_NE(r.out.find("IAM is down"), std::string::npos) << r.out;
  std::string post;
  for (const auto& name : home.reports())
    if (name.find("post-execution") != std::string::npos)
      post = ferroxtest::slurp(home / ("tmp/" + name));
  EXPECT_NE(post.find("IAM is down"), std::string::npos) << "the outcome report names it";
  // The other mailbox was created, mailed and recorded; the refused one has none of it.
  const bool lschmid = account("morna-lschmid").has_value();
  const bool tmueller = account("morna-tmueller").has_value();
  EXPECT_NE(lschmid, tmueller) << r.out;
  auto rows = passwordRows(ferroxtest::slurp(home / "tmp/created_mailboxes.csv"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows.contains(lschmid ? "morna-lschmid" : "morna-tmueller"));
  EXPECT_EQ(smtp.mails().size(), 1u);

  // The next run makes up for it, and only for it.
  auto again = sync({"--skipConfirmation", "--outputPasswords"});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_TRUE(account("morna-lschmid") && account("morna-tmueller")) << again.out;
  EXPECT_EQ(smtp.mails().size(), 2u);
  EXPECT_EQ(passwordRows(ferroxtest::slurp(home / "tmp/created_mailboxes.csv")).size(), 2u);
}

}  // namespace

namespace {

// A kill at any step of making a new mailbox (before each call that changes
// the institution, so every earlier one has happened) leaves every
// password the institution holds recorded in the pending file, and the next
// run names each such mailbox with the command that repairs it.
TEST(SyncMailboxKilled, EveryPasswordSetIsRecordedAndTheNextRunSaysWhatToDo) {
  const Strings boxes = {"morna-lschmid", "morna-tmueller"};
  int kills = 0;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed before change call " + std::to_string(step));
    KindRun k{ferroxtest::mailboxKind()};
    // The institution's pause after a new mailbox is left out here.
    ferroxtest::spit(k.settingsDir() + "/99-z-no-settling.json",
                     R"({"mailboxSettleSeconds": "0"})");
    std::atomic<int> changeCalls{0};
    std::atomic<int> pid{0};
    auto killAt = [&](bool isChange) {
      if (!isChange || ++changeCalls != step) return false;
      while (pid.load() == 0) std::this_thread::yield();  // the tool started before it called
      ::kill(pid.load(), SIGKILL);
      return true;
    };
    k.institution().iam().setRequestHook(
        [&](const std::string& op) { return killAt(!op.starts_with("Read")); });
    k.institution().ferroxapi().setCallHook(
        [&](const std::string& method) { return killAt(method != "GetRequestMessage"); });
    auto tool = k.home().start({"sync", "mailbox", "--skipConfirmation"});
    pid = tool->pid();
    auto ended = tool->finish();
    k.institution().iam().setRequestHook({});
    k.institution().ferroxapi().setCallHook({});
    if (ended.status == 0) break;  // the run made fewer change calls
    ASSERT_EQ(ended.status, 128 + SIGKILL) << ended.out << ended.err;
    ++kills;

    const std::string pendingFile = k.home() / "tmp/pending_mailbox_passwords.csv";
    const auto pending = fs::exists(pendingFile) ? passwordRows(ferroxtest::slurp(pendingFile))
                                                 : std::map<std::string, Passwords>{};
    const auto& where = k.institution().instance();
    std::set<std::string> mailed;  // the owners mailed, by account name
    for (const auto& mail : k.smtp().mails()) {
      const std::string to = mail["rcpt_tos"][0];
      mailed.insert(to.substr(0, to.find('@')));
    }
    Strings madeBefore;
    for (const auto& box : boxes) {
      if (!k.entry("(cn=" + box + ")")) continue;                    // no persona: no password set
      if (mailed.contains(box.substr(box.find('-') + 1))) continue;  // its owner has them
      madeBefore.push_back(box);
      ASSERT_TRUE(pending.contains(box)) << box << " has a password nobody recorded";
      EXPECT_TRUE(
          k.institution().binds("cn=" + box + "," + where.accountsPeople(), pending.at(box).ldap))
          << box << " opens with the recorded password";
    }
    // The next run finishes the job, and names the mailboxes whose owners
    // may not have their passwords.
    auto next = k.sync();
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    for (const auto& box : madeBefore)
      EXPECT_NE(next.out.find("Run `ferroxctl reset-password " + box + "`"), std::string::npos)
          << next.out;
    for (const auto& box : boxes) EXPECT_TRUE(k.entry("(cn=" + box + ")")) << next.out;
    // Once the first mailbox was made and mailed, the second one's steps are
    // the same steps again.
    if (!mailed.empty()) break;
  }
  EXPECT_GE(kills, 4) << "the persona, its service, its mailbox and its passwords";
}

}  // namespace
