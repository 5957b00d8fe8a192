// The mailbox change operations through the account manager (IAM stand-in,
// the sandbox provisioning service) and a real mail server.
#include "commands/mailbox/crud.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fake/ferroxapi_service.hpp"
#include "manager/directory.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/client.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "testing/accounts_testing.hpp"
#include "testing/iam_stand_in.hpp"
#include "testing/process.hpp"
#include "testing/smtp_sandbox.hpp"

namespace ferroxctl::mailbox {
namespace {

using ferroxtest::IamStandIn;
using json = nlohmann::json;
namespace fxm = ::morna::ferroxapi;

// Fills the directory slot of the account manager. Search fails instead of returning an empty
// list, so code that came to depend on a lookup would get an error and not a false "no entries".
class NoDirectory : public DirectoryConnection {
 public:
  Result<std::vector<LdapEntry>> Search(const LdapSearchRequest&) override {
    return fail("not used");
  }
  void Close() override {}
};

class MailboxCrud : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings are global: they point at this test's mail server until TearDown restores the
    // built-in ones, so that no later test inherits them.
    setSettings(smtp.settings());
    ASSERT_TRUE(ferrox.start({}));
    users = ferroxtest::accountManager(iam, ferrox, std::make_unique<NoDirectory>(),
                                       {.console = console, .clock = clock});
    mailbox.Username = "abc-jdoe";
    mailbox.PrimaryKelid = "jdoe";
    mailbox.DisplayName = "Jane Doe (Abc)";
    mailbox.KelUserBase::Description = "Abc Mailbox fuer Vereinsarbeit";
    mailbox.Email = "jane.doe@abc.morna.example";
    mailbox.EmailAliases = {"jdoe@abc.morna.example"};
    mailbox.Quota = entity::QuotaSetting::QUOTA_5_GB;
    // The two passwords differ, so a mix-up of the mailbox and LDAP password shows in the checks.
    // Neither holds a comma or a quote, so they appear verbatim in the CSV rows.
    mailbox.AdPassword = "adsecret0123456789abcdefghijklm#";
    mailbox.LdapPassword = "ldapsecret012345678abcdefghijk#";
    // Writing a file here puts tmp/ in place, where both password files go.
    ferroxtest::spit(work / "tmp/.keep", "");
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  // The password file is always switched on here; a test that needs it off, or other options
  // changed, fills in its own Options, since Crud takes them over in its constructor.
  Crud crud(bool mail = true) {
    Crud::Options o;
    o.sendEmailForNewMailboxes = mail;
    o.outputPasswordsOfNewMailboxes = true;
    o.outputPasswordFile = work / "tmp/created_mailboxes.csv";
    o.pendingPasswordFile = work / "tmp/pending.csv";
    o.smtp = {smtp.info().from, smtp.info().username, smtp.info().password};
    o.workDir = ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR");
    // Returned as a temporary on purpose: Crud holds a mutex and can be neither copied nor moved,
    // so returning a named local would not compile.
    return Crud(*users, o, console, clock);
  }
  // Method and path of the recorded changes in the order they were made, so one comparison checks
  // both the calls and their sequence. The lookups are not among them.
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& r : iam.changes()) out.push_back(r.method + " " + r.path);
    return out;
  }
  std::string passwordFile() { return ferroxtest::slurp(work / "tmp/created_mailboxes.csv"); }

  ferroxtest::PrivateSmtp smtp;
  IamStandIn iam;
  ferroxsandbox::FerroxapiService ferrox;
  StringConsole console;
  FakeClock clock;
  std::unique_ptr<KelUserManager> users;
  entity::Mailbox mailbox;
  ferroxtest::TempDir work;
};

TEST_F(MailboxCrud, NewPersonaGetsItsPasswordsTheMailboxAndTheMail) {
  // The first answer makes ensureMailbox take the account for a new one; the second is what it
  // loads after adding the persona. Its empty service list leads to both the LDAP and the Mailbox
  // grant.
  iam.on("GET /usermgr/user/abc-jdoe",
         {{404, ""}, {200, R"({"username":"abc-jdoe","services":[]})"}});
  iam.on("GET /usermgr/user/jdoe", {{200, R"({"username":"jdoe"})"}});
  ASSERT_TRUE(crud().Create(mailbox));
  // The last two requests both belong to CreateMailbox: the PUT is also made in the next test,
  // where UpdatePasswords is never reached.
  EXPECT_EQ(paths(), (std::vector<std::string>{"POST /usermgr/person/jdoe",
                                               "POST /usermgr/user/abc-jdoe/service/LDAP",
                                               "POST /usermgr/user/abc-jdoe/service/Mailbox",
                                               "PUT /usermgr/user/abc-jdoe/service/Mailbox"}));
  EXPECT_EQ(iam.changes()[0].body, json({{"init_passwd", mailbox.LdapPassword},
                                         {"memo", "Abc Mailbox fuer Vereinsarbeit"},
                                         {"username", "abc-jdoe"}}));
  // This is the settle wait between creating the mailbox and setting its password.
  EXPECT_EQ(clock.slept, std::chrono::seconds(5));
  // The persona came with the LDAP password only: the mailbox password is set before the mail.
  ASSERT_EQ(ferrox.queue().size(), 1u);
  fxm::EditMailboxMessage passwords;
  ASSERT_TRUE(ferrox.queue()[0].sent.UnpackTo(&passwords));
  EXPECT_EQ(passwords.mailbox_kelid(), "abc-jdoe");
  EXPECT_EQ(passwords.active_directory_password(), mailbox.AdPassword);
  EXPECT_EQ(passwords.ldap_password(), mailbox.LdapPassword);
  auto mails = smtp.info().mails();
  ASSERT_EQ(mails.size(), 1u);
  // The mail goes to the primary user's own address, not to mailbox.Email: it carries the
  // passwords needed to open that mailbox.
  EXPECT_EQ(mails[0]["rcpt_tos"][0], "jdoe@" + settings().institutionMailDomain);
  EXPECT_EQ(passwordFile(),
            "primary_kelid,mailbox_kelid,mailbox_password,ldap_password\n"
            "jdoe,abc-jdoe," +
                mailbox.AdPassword + "," + mailbox.LdapPassword + "\n");
  struct stat st {};
  ASSERT_EQ(stat((work / "tmp/created_mailboxes.csv").c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(
      console.output(),
      "Creating mailbox for user: abc-jdoe\nSetting the mailbox password of the new persona.\n"
      "Now sending out the confirmation email to the user\n");
}

// --doNotUseFerroxApi allows the IAM web service only: the new mailbox is
// made, no password goes to the provisioning service, and the password file
// and the mail say which password was not set.
TEST_F(MailboxCrud, WithoutTheProvisioningServiceTheOwnerIsToldWhichPasswordIsNotSet) {
  iam.on("GET /usermgr/user/abc-jdoe",
         {{404, ""}, {200, R"({"username":"abc-jdoe","services":[]})"}});
  iam.on("GET /usermgr/user/jdoe", {{200, R"({"username":"jdoe"})"}});
  Crud::Options o;
  o.outputPasswordsOfNewMailboxes = true;
  o.outputPasswordFile = work / "tmp/created_mailboxes.csv";
  o.pendingPasswordFile = work / "tmp/pending.csv";
  o.smtp = {smtp.info().from, smtp.info().username, smtp.info().password};
  o.workDir = ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR");
  // Has to be set before Crud is built. It skips UpdatePasswords and puts the placeholder into the
  // copy that the password file and the mail are made from.
  o.provisioningServiceAllowed = false;
  ASSERT_TRUE(Crud(*users, o, console, clock).Create(mailbox));
  EXPECT_EQ(paths().back(), "PUT /usermgr/user/abc-jdoe/service/Mailbox");
  EXPECT_TRUE(ferrox.callCounts().empty()) << "nothing sent to the provisioning service";
  // Only the third column is replaced. The LDAP password is real, because the persona was created
  // with it.
  EXPECT_EQ(passwordFile(),
            "primary_kelid,mailbox_kelid,mailbox_password,ldap_password\n"
            "jdoe,abc-jdoe," +
                std::string(kMailboxPasswordNotSet) + "," + mailbox.LdapPassword + "\n");
  auto mails = smtp.info().mails();
  ASSERT_EQ(mails.size(), 1u);
  std::string body = ferroxtest::mailBody(mails[0]["content"]);
  EXPECT_NE(body.find(kMailboxPasswordNotSet), std::string::npos) << body;
  EXPECT_EQ(body.find(mailbox.AdPassword), std::string::npos) << "a password that opens nothing";
  EXPECT_NE(body.find(mailbox.LdapPassword), std::string::npos);
  EXPECT_NE(console.output().find("Setting the mailbox password of abc-jdoe could not be executed "
                                  "because execution types [ferrox-api] not available.\n"),
            std::string::npos)
      << console.output();
}

TEST_F(MailboxCrud, PersonaWithoutMailboxGetsItAndNewPasswords) {
  // The account exists with LDAP but no Mailbox service, so there is no owner lookup, persona or
  // LDAP grant, and the first change is the mailbox itself.
  iam.on("GET /usermgr/user/abc-jdoe",
         {{200, R"({"username":"abc-jdoe","services":[{"name":"LDAP"}]})"}});
  ASSERT_TRUE(crud(false).Create(mailbox));
  EXPECT_EQ(paths().front(), "POST /usermgr/user/abc-jdoe/service/Mailbox");
  ASSERT_EQ(ferrox.queue().size(), 1u);
  EXPECT_EQ(ferrox.queue()[0].info.type(), fxm::EDIT_MAILBOX);
  EXPECT_TRUE(smtp.info().mails().empty());
  EXPECT_NE(
      console.output().find("Need to reset the password of the user: now resetting password."),
      std::string::npos);
  EXPECT_NE(console.output().find("Sending out confirmation email was skipped"), std::string::npos);
}

TEST_F(MailboxCrud, ExistingMailboxOnlyGetsLdapAndNoMailOrRow) {
  // Mailbox without LDAP: the missing service is granted first, then ensureMailbox returns early
  // because the account existed before.
  iam.on("GET /usermgr/user/abc-jdoe",
         {{200, R"({"username":"abc-jdoe","services":[{"name":"Mailbox"}]})"}});
  ASSERT_TRUE(crud().Create(mailbox));
  EXPECT_EQ(paths(), std::vector<std::string>{"POST /usermgr/user/abc-jdoe/service/LDAP"});
  EXPECT_TRUE(smtp.info().mails().empty());
  // The passwords in the record were never set on this path, so a row would list ones that open
  // nothing.
  EXPECT_EQ(passwordFile(), "");
  EXPECT_NE(console.output().find("Mailbox abc-jdoe for user jdoe already exists, continue.\n"),
            std::string::npos);
}

TEST_F(MailboxCrud, AFailedMailKeepsTheRecordedPasswords) {
  iam.on("GET /usermgr/user/abc-jdoe",
         {{200, R"({"username":"abc-jdoe","services":[{"name":"LDAP"}]})"}});
  Crud::Options o;
  o.outputPasswordsOfNewMailboxes = true;
  o.outputPasswordFile = work / "tmp/created_mailboxes.csv";
  o.pendingPasswordFile = work / "tmp/pending.csv";
  // The empty SMTP password makes the mail fail, which happens only after the passwords were set
  // and recorded.
  o.smtp = {smtp.info().from, smtp.info().username, ""};
  o.workDir = ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR");
  Crud noSmtp(*users, o, console, clock);
  auto r = noSmtp.Create(mailbox);
  ASSERT_FALSE(r);
  // Two newlines at the end: the inner message brings its own and the wrapping message adds
  // another.
  EXPECT_EQ(r.error().message,
            "Failed to send out confirmation email: One of smtpUser, smtpPassword, "
            "smtpFromEmailAddress is not defined in the config file.\n\n");
  EXPECT_NE(passwordFile().find("abc-jdoe," + mailbox.AdPassword), std::string::npos);
}

// A password is on disk before it is set and stays there until the owner's
// mail was accepted, or for good in the password file; otherwise the operator
// is told whose passwords are pending and what to run.
TEST_F(MailboxCrud, PasswordsArePendingUntilTheOwnerHasThem) {
  // A row stays pending when neither an accepted mail nor the password file has delivered it.
  // Skipping the mail is no error, so "no mail" succeeds and still leaves its row, while "mail
  // refused" fails.
  const struct {
    const char* name;
    bool mail, output, smtpWorks;
    bool pendingAfter, succeeds;
  } cases[] = {
      {"mail accepted", true, false, true, false, true},
      {"mail accepted, kept in the password file", true, true, true, false, true},
      {"mail refused", true, false, false, true, false},
      {"no mail", false, false, true, true, true},
      {"no mail, kept in the password file", false, true, true, false, true},
  };
  for (const auto& c : cases) {
    // Without this, the row left by "mail refused" would satisfy the check of "no mail" even if
    // that case wrote nothing. Removing a file that is not there is no error.
    std::filesystem::remove(work / "tmp/pending.csv");
    iam.on("GET /usermgr/user/abc-jdoe",
           {{200, R"({"username":"abc-jdoe","services":[{"name":"LDAP"}]})"}});
    Crud::Options o;
    o.sendEmailForNewMailboxes = c.mail;
    o.outputPasswordsOfNewMailboxes = c.output;
    o.outputPasswordFile = work / "tmp/created_mailboxes.csv";
    o.pendingPasswordFile = work / "tmp/pending.csv";
    o.smtp = {smtp.info().from, smtp.info().username, c.smtpWorks ? smtp.info().password : ""};
    o.workDir = ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR");
    StringConsole out;
    auto r = Crud(*users, o, out, clock).Create(mailbox);
    EXPECT_EQ(bool(r), c.succeeds) << c.name << (r ? "" : r.error().message);
    const std::string pending = ferroxtest::slurp(work / "tmp/pending.csv");
    // Looks for the whole row, not for an empty file: forgetting the last row rewrites the file
    // with just its header.
    EXPECT_EQ(pending.find("jdoe,abc-jdoe," + mailbox.AdPassword + "," + mailbox.LdapPassword) !=
                  std::string::npos,
              c.pendingAfter)
        << c.name << ": " << pending;
    // The notice is tied to the failed mail, not to the pending row: "no mail" keeps a row but
    // prints no notice.
    EXPECT_EQ(out.output().find("Run `ferroxctl reset-password abc-jdoe` to set new ones and mail "
                                "them.\n") != std::string::npos,
              !c.succeeds)
        << c.name << ": " << out.output();
    if (!pending.empty()) {
      struct stat st {};
      ASSERT_EQ(stat((work / "tmp/pending.csv").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600) << c.name;
    }
  }
}

// Where the passwords can't be recorded, none is set.
TEST_F(MailboxCrud, NoPasswordIsSetThatCouldNotBeRecorded) {
  iam.on("GET /usermgr/user/abc-jdoe", {{404, ""}});
  // The owner must be found, or ensureMailbox would fail on that before it tries to record
  // anything.
  iam.on("GET /usermgr/user/jdoe", {{200, R"({"username":"jdoe"})"}});
  Crud::Options o;
  // A missing file merely reads as no rows; it is the missing directory that makes the write fail.
  // That happens before AddPersona, so a single 404 for the account is enough.
  o.pendingPasswordFile = work / "no-such-dir/pending.csv";
  o.smtp = {smtp.info().from, smtp.info().username, smtp.info().password};
  auto r = Crud(*users, o, console, clock).Create(mailbox);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with(
      "Failed to record the passwords of abc-jdoe before setting them: "))
      << r.error().message;
  EXPECT_TRUE(iam.changes().empty()) << "no persona, no password";
  EXPECT_TRUE(ferrox.queue().empty());
}

TEST_F(MailboxCrud, UpdateKeepsCurrentAddressesAndTheLargerQuotaAndDeleteIsRefused) {
  // With both services present ensureMailbox returns early and sets no password, so the one queued
  // request below is the update.
  iam.on("GET /usermgr/user/abc-jdoe",
         {{200, R"({"username":"abc-jdoe","services":[{"name":"LDAP"},{"name":"Mailbox"}]})"}});
  // The upper-case SMTP: prefix marks the primary address, the lower-case one an alias. Merging
  // adds old@ to the wanted jdoe@ alias and takes the larger of 5 GB and 10 GB.
  iam.on(
      "GET /usermgr/user/abc-jdoe/service/Mailbox",
      {{200,
        json({{"mail", "jane.doe@abc.morna.example"},
              {"proxyAddresses", {"SMTP:jane.doe@abc.morna.example", "smtp:old@abc.morna.example"}},
              {"quota", "10GB"},
              {"displayName", "Jane Doe (Abc)"}})
            .dump()}});
  ASSERT_TRUE(crud().Update("abc-jdoe", mailbox));
  ASSERT_EQ(ferrox.queue().size(), 1u);
  fxm::EditMailboxMessage edit;
  ASSERT_TRUE(ferrox.queue()[0].info.request().UnpackTo(&edit));
  // The edit carries differences from the current mailbox: jdoe@ is new, while old@ is on both
  // sides and so is neither added nor removed.
  ASSERT_EQ(edit.config().aliases_to_add_size(), 1);
  EXPECT_EQ(edit.config().aliases_to_add(0).prefix(), "jdoe");
  EXPECT_EQ(edit.config().aliases_to_remove_size(), 0) << "the current alias stays";
  EXPECT_EQ(edit.config().quota(), fxm::QUOTA_10_GB) << "never shrunk";
  EXPECT_TRUE(smtp.info().mails().empty());

  EXPECT_EQ(crud().Delete("abc-jdoe", mailbox).error().message,
            "We do not delete personal mailboxes.\n");
}

}  // namespace
}  // namespace ferroxctl::mailbox
