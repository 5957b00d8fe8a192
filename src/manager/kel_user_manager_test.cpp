// The account manager against a private sandbox directory with the sandbox
// provisioning service carrying its requests out there, and an IAM stand-in
// that answers per request and records what it was sent.
#include "manager/kel_user_manager.hpp"

#include <fmt/format.h>
#include <grpcpp/client_context.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake/directory_admin.hpp"
#include "fake/ferroxapi_service.hpp"
#include "fake/http_serving.hpp"
#include "fake/provisioning_directory.hpp"
#include "manager/directory.hpp"
#include "openapi/iam/client.hpp"
#include "openapi/iam/models.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "testing/accounts_testing.hpp"
#include "testing/command_context.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/iam_stand_in.hpp"

namespace ferroxctl {
namespace {

using json = nlohmann::json;
using Strings = std::vector<std::string>;
namespace fxm = ::morna::ferroxapi;
using ferroxtest::IamReply;
using ferroxtest::IamRequest;
using ferroxtest::IamStandIn;

const char* kAccounts = R"(dn: CN=abc-pmail,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: abc-pmail
sn: Mail
displayName: Pia Mail
mail: pia@abc.morna.example
proxyAddresses: SMTP:pia@abc.morna.example
proxyAddresses: smtp:p.mail@abc.morna.example
proxyAddresses: smtp:zz@abc.morna.example
mDBStorageQuota: 819200

dn: CN=abc-qmail,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: abc-qmail
sn: Mail
displayName: Quirin Mail
mail: quirin@abc.morna.example
proxyAddresses: SMTP:quirin@abc.morna.example
proxyAddresses: smtp:q.mail@abc.morna.example

dn: CN=abc-rmail,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: abc-rmail
sn: Mail
displayName: Rosa Mail
mail: rosa@abc.morna.example
proxyAddresses: SMTP:rosa@abc.morna.example
proxyAddresses: smtp:r.mail@abc.morna.example

dn: CN=abc-umail,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: abc-umail
sn: Mail
displayName: Ursa Mail
mail: ursa@abc.morna.example
proxyAddresses: SMTP:ursa@abc.morna.example
proxyAddresses: smtp:u.mail@abc.morna.example

dn: CN=abc-smail,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: abc-smail
sn: Mail
displayName: Sam Mail
mail: sam@abc.morna.example
proxyAddresses: SMTP:sam@abc.morna.example
mDBUseDefaults: TRUE

dn: CN=abc-tmail,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: abc-tmail
sn: Mail
displayName: Tea Mail
mail: tea@abc.morna.example
proxyAddresses: SMTP:tea@abc.morna.example
proxyAddresses: smtp:seven@abc.morna.example
mDBStorageQuota: 819200
)";

// The IAM form of a mailbox (what ReadMailbox1 answers).
std::string iamMailbox(const std::string& mail, const Strings& aliases,
                       const std::string& displayName, const std::string& quota = "1GB") {
  // The upper-case prefix marks the primary address, so mail "old@…" with the alias "keep@…"
  // becomes ["SMTP:old@…", "smtp:keep@…"]. json::array keeps the value a list when there is no
  // alias. The record says nothing of a description.
  json proxies = json::array({"SMTP:" + mail});
  for (const auto& a : aliases) proxies.push_back("smtp:" + a);
  return json{{"mail", mail},           {"proxyAddresses", proxies}, {"displayName", displayName},
              {"quota", quota},         {"isHidden", "FALSE"},       {"sn", "Mail"},
              {"loginShell", "/bin/sh"}}
      .dump();
}

// The defaults of 1 GB and visible match the "1GB" and "FALSE" that iamMailbox answers. A test
// that passes the same addresses and display name to both therefore leaves only the description to
// differ, and whatever it varies is what decides the way the update takes.
entity::Mailbox desiredMailbox(const std::string& email, const Strings& aliases,
                               const std::string& displayName,
                               entity::QuotaSetting quota = entity::QuotaSetting::QUOTA_1_GB) {
  entity::Mailbox m;
  m.Email = email;
  m.EmailAliases = aliases;
  m.DisplayName = displayName;
  m.Quota = quota;
  m.Visibility = entity::VisibilityStatus::VISIBLE;
  // The qualified name picks the description that KelUserBase holds. It is the value the IAM
  // request bodies are expected to carry under "description".
  m.KelUserBase::Description = "club mailbox";
  return m;
}

class KelUserManagerTest : public ::testing::Test {
 protected:
  // Started once for the suite and shared through a static pointer, which TearDownTestSuite
  // deletes and resets.
  static void SetUpTestSuite() { slapd = new ferroxtest::PrivateSlapd(kAccounts); }
  static void TearDownTestSuite() {
    delete slapd;
    slapd = nullptr;
  }

  // The order matters. The settings come first because getAdConnection is given nothing but a name
  // and a password. The provisioning service is told which directory to work in before it starts,
  // and the manager is built last from the running parts. A failed ASSERT here keeps the test body
  // from running with a null manager.
  void SetUp() override {
    setSettings(slapd->settings());
    instance = ferroxtest::directoryOf(*slapd);
    ferroxtest::carryOutIn(ferrox, instance);
    ASSERT_TRUE(ferrox.start({}));
    auto ad = getAdConnection(slapd->info().adUsername, slapd->info().adPassword);
    ASSERT_TRUE(ad) << ad.error().message;
    manager = ferroxtest::accountManager(iam, ferrox, std::move(*ad),
                                         {.console = console, .clock = clock});
    // A second connection with the administrator's account, apart from the manager's. Checks made
    // through it see what the directory holds, not what the code under test reports.
    auto admin = ferroxsandbox::DirectoryAdmin::open(instance.uri, instance.caFile,
                                                     instance.adAdminDn, instance.adminPassword);
    ASSERT_TRUE(admin);
    // The local Result hides the member of the same name, hence `this->`.
    this->admin = std::move(*admin);
  }
  // The settings outlive the test, so they are put back; otherwise later tests would go on with
  // those of this private directory.
  void TearDown() override { setSettings(Settings::builtIn()); }

  // Reads the entry anew from the directory at each call, so call it again after a change. EXPECT
  // is used because ASSERT cannot stand in a function that returns a value; a failed search yields
  // an empty entry, and the checks that follow fail instead of dereferencing nothing. The name
  // goes into the filter as written, so pass one without filter characters.
  ferroxsandbox::LdapEntry account(const std::string& cn) {
    auto found = admin->search(instance.adSuffix, "(cn=" + cn + ")");
    EXPECT_TRUE(found && found->size() == 1);
    return found && !found->empty() ? found->front() : ferroxsandbox::LdapEntry{};
  }
  // Handled requests stay in the queue, so the last one can be read after it has finished or
  // failed. UnpackTo returns false when the request is of another type, such as a password change,
  // and that fails the test. Call it right after the update in question, since a later request
  // takes its place.
  fxm::EditMailboxMessage lastEdit() {
    fxm::EditMailboxMessage m;
    auto queue = ferrox.queue();
    EXPECT_FALSE(queue.empty());
    if (!queue.empty()) {
      EXPECT_TRUE(queue.back().info.request().UnpackTo(&m));
    }
    return m;
  }
  static Strings addresses(
      const google::protobuf::RepeatedPtrField<fxm::EmailAddressMessage>& list) {
    Strings out;
    for (const auto& a : list) out.push_back(a.prefix() + "@" + a.domain());
    return out;
  }

  static ferroxtest::PrivateSlapd* slapd;
  ferroxsandbox::DirectoryInstance instance;
  ferroxsandbox::FerroxapiService ferrox;
  IamStandIn iam;
  StringConsole console;
  FakeClock clock;
  // Declared after the services, the console and the clock: members are destroyed in reverse
  // order, so the manager goes before the things it was built with.
  std::unique_ptr<KelUserManager> manager;
  std::unique_ptr<ferroxsandbox::DirectoryAdmin> admin;
};
ferroxtest::PrivateSlapd* KelUserManagerTest::slapd = nullptr;

// Both conversions are plain functions on parsed records, so this test needs neither the fixture
// nor a server.
TEST(KelUserConversions, IamRecordsBecomeAccountsAndMailboxes) {
  auto account = iam::userAccountFromJson(json::parse(
      R"({"username":"jdoe","givenName":"Jane","sn":"Doe","gidNumber":"10","uidNumber":"20",
          "home_directory":"/home/jdoe","services":[{"name":"LDAP"},{"enabled":"yes"},{"name":"Mailbox"}]})"));
  ASSERT_TRUE(account);
  auto user = iamApiUserToUser(*account);
  EXPECT_EQ(user.Username, "jdoe");
  EXPECT_EQ(user.FamilyName, "Doe");
  EXPECT_EQ(user.HomeDirectory, "/home/jdoe");
  EXPECT_EQ(user.LoginShell, "");
  // The second service entry has no name. It is kept as an empty string in its place, so the list
  // stays as long as the one IAM sent: three entries in, three out.
  EXPECT_EQ(user.Services, (Strings{"LDAP", "", "Mailbox"}));

  auto mailbox = iam::mailboxFromJson(json::parse(
      R"({"mail":"jane@morna.example","displayName":"Jane","isHidden":"TRUE","quota":"200MB",
          "proxyAddresses":["SMTP:jane@morna.example","smtp:j@morna.example","smtp:jdoe@kel.example"],
          "description":"d","homeDrive":"H:"})"));
  ASSERT_TRUE(mailbox);
  auto m = iamApiMailboxToMailbox(*mailbox);
  EXPECT_EQ(m.Email, "jane@morna.example");
  // Three addresses come in and one alias comes out: the "SMTP:" entry is the primary address and
  // is reported as Email, and the address at kel.example is left out of the aliases.
  EXPECT_EQ(m.EmailAliases, Strings{"j@morna.example"});
  EXPECT_EQ(m.Visibility, entity::VisibilityStatus::HIDDEN);
  EXPECT_EQ(m.Quota, entity::QuotaSetting::QUOTA_200_MB);
  EXPECT_EQ(m.KelUserBase::Description, "d");
  EXPECT_EQ(m.HomeDrive, "H:");
  // The mailbox record names no account, so the conversion leaves Username empty.
  EXPECT_EQ(m.Username, "");

  // A record without any key must still convert. Text becomes empty, a missing isHidden reads as
  // visible and a missing quota as 5 GB.
  auto empty = iamApiMailboxToMailbox(iam::Mailbox{});
  EXPECT_EQ(empty.Email, "");
  EXPECT_TRUE(empty.EmailAliases.empty());
  EXPECT_EQ(empty.Visibility, entity::VisibilityStatus::VISIBLE);
  EXPECT_EQ(empty.Quota, entity::QuotaSetting::QUOTA_5_GB);
}

TEST_F(KelUserManagerTest, ReadsGiveNothingFor404AndForAnswersWithoutJson) {
  // A script is keyed by method and path. A list with one reply serves repeated requests, and a
  // longer list is used up in order, as the display name test does with {200}, {500}.
  iam.on("GET /usermgr/user/none", {{404, "not found"}});
  iam.on("GET /usermgr/user/html", {{200, "<html/>", "text/html"}});
  iam.on("GET /usermgr/user/broken", {{500, "boom"}});
  iam.on("GET /usermgr/user/jdoe", {{200, R"({"username":"jdoe","services":[{"name":"LDAP"}]})"}});
  iam.on("GET /usermgr/user/html/service/Mailbox", {{200, "<html/>", "text/html"}});
  iam.on("GET /usermgr/user/broken/service/Mailbox", {{503, "later"}});
  EXPECT_EQ(manager->Get("none").value(), std::nullopt);
  EXPECT_EQ(manager->Get("html").value(), std::nullopt);
  EXPECT_EQ(manager->Get("broken").error().message,
            "Iam method Get User return error with status code 500 and message boom\n");
  // Two layers are unwrapped here: the outer value() is the Result, the inner one the optional
  // account. "Found nothing" and "failed" are thus told apart, which the checks for 404 and 500
  // above depend on.
  EXPECT_EQ(manager->Get("jdoe").value()->Services, Strings{"LDAP"});
  EXPECT_EQ(manager->GetMailbox("html").value(), std::nullopt);
  EXPECT_EQ(manager->GetMailbox("broken").error().message,
            "Iam method Get Mailbox return error with status code 503 and message later\n");
}

TEST_F(KelUserManagerTest, ServicesAndPersonasSucceedOnlyWith200) {
  iam.on("POST /usermgr/user/jdoe/service/LDAP", {{200}});
  iam.on("POST /usermgr/user/jdoe/service/Bad", {{403, "no"}});
  // 201 would count as success in many clients. Here it must come back as an error, because
  // AddPersona accepts 200 alone.
  iam.on("POST /usermgr/person/jdoe", {{201, "created"}});
  iam.on("GET /usermgr/user/gone", {{404, ""}});
  iam.on("GET /usermgr/user/abc-jdoe", {{200, R"({"username":"abc-jdoe"})"}});
  iam.on("DELETE /usermgr/person/abc-jdoe", {{500, "locked"}});
  EXPECT_TRUE(manager->GrantService("jdoe", "LDAP"));
  EXPECT_EQ(manager->GrantService("jdoe", "Bad").error().message,
            "Iam method Grant Service return error with status code 403 and message no\n");
  iam::PersonaNew persona{.InitPasswd = "init-secret", .Memo = "club", .Username = "abc-jdoe"};
  EXPECT_EQ(manager->AddPersona("jdoe", persona).error().message,
            "Iam method Add Persona return error with status code 201 and message created\n");
  // RemovePersona asks for the account before it deletes. The 404 for "gone" ends it with success
  // and without a DELETE, while abc-jdoe is found and its DELETE is sent, so that a 500 there is
  // reported.
  EXPECT_TRUE(manager->RemovePersona("gone"));
  EXPECT_EQ(manager->RemovePersona("abc-jdoe").error().message,
            "Iam method Remove Persona return error with status code 500 and message locked\n");
  auto deletes = iam.seen();
  // The record also holds the GET and POST requests made above. Dropping them leaves the
  // deletions, and exactly one is expected.
  std::erase_if(deletes, [](const IamRequest& r) { return r.method != "DELETE"; });
  ASSERT_EQ(deletes.size(), 1u);  // none for the unknown persona
  EXPECT_EQ(deletes[0].path, "/usermgr/person/abc-jdoe");
}

// The requests are made one address at a time: the POST creates the mailbox with a1, a PUT sets
// a2, and a last PUT sets e. The address set last ends up primary, so sending e any earlier would
// leave an alias as the primary address.
TEST_F(KelUserManagerTest, CreateMailboxSetsTheAliasesFirstAndThePrimaryLast) {
  auto m = desiredMailbox("e@abc.morna.example", {"a1@abc.morna.example", "a2@abc.morna.example"},
                          "New Box", entity::QuotaSetting::QUOTA_10_GB);
  m.Visibility = entity::VisibilityStatus::HIDDEN;
  ASSERT_TRUE(manager->CreateMailbox("abc-new", m));
  auto sent = iam.changes();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, json({{"description", "club mailbox"},
                                {"displayName", "New Box"},
                                {"mail", "a1@abc.morna.example"},
                                {"quota", "10GB"},
                                {"isHidden", "True"}}));
  EXPECT_EQ(sent[1].body, json({{"mail", "a2@abc.morna.example"}}));
  EXPECT_EQ(sent[2].body, json({{"mail", "e@abc.morna.example"}}));
  // IAM has a name for 10 GB, so the size went along in the POST and no provisioning request was
  // needed.
  EXPECT_TRUE(ferrox.queue().empty());

  // Stops at the first failing address.
  iam.on("PUT /usermgr/user/abc-new2/service/Mailbox", {{400, "address in use"}});
  EXPECT_EQ(manager->CreateMailbox("abc-new2", m).error().message,
            "Iam request failed with status 400 and message address in use\n");
  // Three requests came from abc-new and two from abc-new2: the POST and the refused PUT for a2. A
  // sixth would mean that the primary address was still sent after the failure.
  EXPECT_EQ(iam.changes().size(), 5u);
}

TEST_F(KelUserManagerTest, CreateMailboxOfASizeIamCannotNameSetsItThroughProvisioning) {
  iam.on("POST /usermgr/user/abc-smail/service/Mailbox", {{200}});
  ASSERT_TRUE(manager->CreateMailbox(
      "abc-smail",
      desiredMailbox("sam@abc.morna.example", {}, "Sam Mail", entity::QuotaSetting::QUOTA_15_GB)));
  auto sent = iam.changes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].body.contains("quota"));
  EXPECT_EQ(lastEdit().config().quota(), fxm::QUOTA_15_GB);
  // CreateMailbox takes no wait argument, yet the directory is read right after it returns. This
  // holds only if it has waited for the provisioning request to be carried out.
  EXPECT_EQ(account("abc-smail").GetAttributeValue("mDBStorageQuota"), "14592000");
  // Read back as set, so a mailbox configured for 15 GB converges.
  EXPECT_EQ(manager->GetMailboxFromAd("abc-smail").value()->Quota,
            entity::QuotaSetting::QUOTA_15_GB);
}

// "keep@…" is already there and causes no request. "more@…" is set first and "new@…" after it, so
// that the new primary is the last address set; the configuration follows and repeats it as mail.
// No removal is requested for "old@…", although the desired record does not list it.
TEST_F(KelUserManagerTest, NewPrimaryThatIsANewAddressGoesThroughIamAlone) {
  iam.on("GET /usermgr/user/abc-x/service/Mailbox",
         {{200, iamMailbox("old@abc.morna.example", {"keep@abc.morna.example"}, "X")}});
  auto desired = desiredMailbox("new@abc.morna.example",
                                {"keep@abc.morna.example", "more@abc.morna.example"}, "X");
  ASSERT_TRUE(manager->UpdateMailbox("abc-x", desired, true));
  auto sent = iam.changes();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].body, json({{"mail", "more@abc.morna.example"}}));
  EXPECT_EQ(sent[1].body, json({{"mail", "new@abc.morna.example"}}));
  EXPECT_EQ(sent[2].body, json({{"description", "club mailbox"},
                                {"displayName", "X"},
                                {"mail", "new@abc.morna.example"},
                                {"quota", "1GB"},
                                {"isHidden", "False"}}));
  EXPECT_TRUE(ferrox.queue().empty());
}

// A removal sends the change to the provisioning service anyway: the old
// primary address the desired record drops goes in the same request, so the
// next run finds nothing left to remove.
TEST_F(KelUserManagerTest, NewPrimaryBesideARemovalDropsTheOldPrimaryInTheSameRequest) {
  iam.on("GET /usermgr/user/abc-tmail/service/Mailbox",
         {{200, iamMailbox("tea@abc.morna.example", {"seven@abc.morna.example"}, "Tea Mail")}});
  ASSERT_TRUE(manager->UpdateMailbox(
      "abc-tmail", desiredMailbox("office@abc.morna.example", {"buero@abc.morna.example"}, "Tea"),
      true));
  EXPECT_TRUE(iam.changes().empty());
  auto edit = lastEdit();
  EXPECT_EQ(edit.config().new_primary_email().prefix(), "office");
  EXPECT_EQ(addresses(edit.config().aliases_to_remove()),
            (Strings{"seven@abc.morna.example", "tea@abc.morna.example"}));
  auto e = account("abc-tmail");
  EXPECT_EQ(e.GetAttributeValue("mail"), "office@abc.morna.example");
  auto proxies = e.GetAttributeValues("proxyAddresses");
  // The order of the values is of no interest here. After sorting, "SMTP:" stands before "smtp:"
  // because capitals have the lower character codes.
  std::sort(proxies.begin(), proxies.end());
  EXPECT_EQ(proxies, (Strings{"SMTP:office@abc.morna.example", "smtp:buero@abc.morna.example"}));
}

// IAM could name the 10 GB asked for, so it is the alias that decides. Adding an address through
// IAM makes it primary, and here the primary address is to stay, so nothing may be sent to IAM and
// the alias goes into an edit request together with the new size.
TEST_F(KelUserManagerTest, KeptPrimaryWithAnAddedAliasGoesThroughProvisioning) {
  iam.on(
      "GET /usermgr/user/abc-qmail/service/Mailbox",
      {{200, iamMailbox("quirin@abc.morna.example", {"q.mail@abc.morna.example"}, "Quirin Mail")}});
  auto desired = desiredMailbox("quirin@abc.morna.example",
                                {"q.mail@abc.morna.example", "quiri@abc.morna.example"},
                                "Quirin Mail", entity::QuotaSetting::QUOTA_10_GB);
  ASSERT_TRUE(manager->UpdateMailbox("abc-qmail", desired, true));
  EXPECT_TRUE(iam.changes().empty());
  auto edit = lastEdit();
  EXPECT_EQ(addresses(edit.config().aliases_to_add()), Strings{"quiri@abc.morna.example"});
  EXPECT_TRUE(edit.config().aliases_to_remove().empty());
  auto e = account("abc-qmail");
  EXPECT_EQ(e.GetAttributeValue("mail"), "quirin@abc.morna.example");
  EXPECT_EQ(e.GetAttributeValues("proxyAddresses"),
            (Strings{"SMTP:quirin@abc.morna.example", "smtp:q.mail@abc.morna.example",
                     "smtp:quiri@abc.morna.example"}));
  EXPECT_EQ(e.GetAttributeValue("mDBStorageQuota"), "9728000");
}

TEST_F(KelUserManagerTest, AliasBecomingPrimaryRemovesTheOldPrimaryOnlyWhenItIsDropped) {
  // Dropped: the removals are the aliases not desired, then the old primary.
  iam.on("GET /usermgr/user/abc-pmail/service/Mailbox",
         {{200, iamMailbox("pia@abc.morna.example",
                           {"p.mail@abc.morna.example", "zz@abc.morna.example"}, "Pia Mail")}});
  ASSERT_TRUE(manager->UpdateMailbox(
      "abc-pmail", desiredMailbox("p.mail@abc.morna.example", {}, "Pia Mail"), true));
  auto edit = lastEdit();
  EXPECT_EQ(edit.config().new_primary_email().prefix(), "p.mail");
  // p.mail@… is listed for removal because it is no longer desired as an alias, and is named as
  // the new primary in the same request. The directory checks below show that it survives as the
  // primary address and that zz@… and pia@… are gone.
  EXPECT_EQ(addresses(edit.config().aliases_to_remove()),
            (Strings{"p.mail@abc.morna.example", "zz@abc.morna.example", "pia@abc.morna.example"}));
  auto e = account("abc-pmail");
  EXPECT_EQ(e.GetAttributeValue("mail"), "p.mail@abc.morna.example");
  EXPECT_EQ(e.GetAttributeValues("proxyAddresses"), Strings{"SMTP:p.mail@abc.morna.example"});

  // Kept as an alias: neither added nor removed, and it stays on the mailbox.
  iam.on("GET /usermgr/user/abc-rmail/service/Mailbox",
         {{200, iamMailbox("rosa@abc.morna.example", {"r.mail@abc.morna.example"}, "Rosa Mail")}});
  ASSERT_TRUE(manager->UpdateMailbox(
      "abc-rmail",
      desiredMailbox("r.mail@abc.morna.example", {"rosa@abc.morna.example"}, "Rosa Mail"), true));
  edit = lastEdit();
  // The former primary is desired as an alias and already belongs to the mailbox, so it appears in
  // neither list. The provisioning service turns "SMTP:rosa@…" into "smtp:rosa@…" by itself when
  // the new primary is set.
  EXPECT_TRUE(edit.config().aliases_to_add().empty());
  EXPECT_EQ(addresses(edit.config().aliases_to_remove()), Strings{"r.mail@abc.morna.example"});
  e = account("abc-rmail");
  EXPECT_EQ(e.GetAttributeValue("mail"), "r.mail@abc.morna.example");
  EXPECT_EQ(e.GetAttributeValues("proxyAddresses"),
            (Strings{"SMTP:r.mail@abc.morna.example", "smtp:rosa@abc.morna.example"}));
  EXPECT_TRUE(iam.changes().empty());
}

TEST_F(KelUserManagerTest, AnAddressInOtherLettersIsNeitherAddedNorRemoved) {
  // The directory matches addresses without case: adding the alias in capitals
  // and removing the spelling it holds would lose the alias.
  iam.on("GET /usermgr/user/abc-umail/service/Mailbox",
         {{200, iamMailbox("ursa@abc.morna.example", {"u.mail@abc.morna.example"}, "Ursa Mail")}});
  // What the directory must hold after both cases, in the spelling it had before.
  const Strings held{"SMTP:ursa@abc.morna.example", "smtp:u.mail@abc.morna.example"};
  struct Case {
    const char* way;
    entity::QuotaSetting quota;
    bool provisioning;  // a size the IAM web service cannot name goes through provisioning
  } cases[] = {{"through IAM", entity::QuotaSetting::QUOTA_1_GB, false},
               {"through provisioning", entity::QuotaSetting::QUOTA_500_MB, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    size_t iamBefore = iam.changes().size(), queuedBefore = ferrox.queue().size();
    ASSERT_TRUE(
        manager->UpdateMailbox("abc-umail",
                               desiredMailbox("Ursa@ABC.morna.example",
                                              {"U.Mail@abc.morna.example"}, "Ursa Mail", c.quota),
                               true));
    if (c.provisioning) {
      EXPECT_EQ(iam.changes().size(), iamBefore);
      auto edit = lastEdit();
      EXPECT_TRUE(edit.config().aliases_to_add().empty());
      EXPECT_TRUE(edit.config().aliases_to_remove().empty());
      EXPECT_EQ(edit.config().new_primary_email().prefix(), "ursa") << "the mailbox's spelling";
    } else {
      EXPECT_EQ(ferrox.queue().size(), queuedBefore);
      auto sent = iam.changes();
      // An address mistaken for a new one would have been sent in a request of its own before the
      // configuration, giving two more instead of one.
      ASSERT_EQ(sent.size(), iamBefore + 1) << "the configuration alone";
      EXPECT_EQ(sent.back().body["mail"], "ursa@abc.morna.example") << "the mailbox's spelling";
    }
    EXPECT_EQ(account("abc-umail").GetAttributeValues("proxyAddresses"), held);
  }
}

// The stored and the desired name differ in case alone, so the update takes two steps: first the
// name with a star appended, then the full configuration with the name as desired. Any other
// update of a display name in these tests needs one request.
TEST_F(KelUserManagerTest, CaseOnlyDisplayNameChangeGoesThroughAStarredName) {
  std::string path = "/usermgr/user/abc-case/service/Mailbox";
  iam.on("GET " + path, {{200, iamMailbox("case@abc.morna.example", {}, "tim member")}});
  ASSERT_TRUE(manager->UpdateMailbox(
      "abc-case", desiredMailbox("case@abc.morna.example", {}, "Tim Member"), true));
  auto sent = iam.changes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, json({{"displayName", "Tim Member*"}}));
  EXPECT_EQ(sent[1].body["displayName"], "Tim Member");

  iam.on("PUT " + path, {{200}, {500, "busy"}});
  EXPECT_EQ(manager
                ->UpdateMailbox("abc-case",
                                desiredMailbox("case@abc.morna.example", {}, "Tim Member"), true)
                .error()
                .message,
            "Iam request failed with status 500 and message busy\n"
            "The display name of abc-case was left as \"Tim Member*\".\n");
}

// Address and display name stay the same, so the size alone picks the way. NO_CHANGE_TO_QUOTA is
// sent as "5GB" even though the mailbox reports "1GB": it does not keep the present size.
TEST_F(KelUserManagerTest, QuotaFormsChooseTheWay) {
  std::string path = "/usermgr/user/abc-quota/service/Mailbox";
  iam.on("GET " + path, {{200, iamMailbox("quota@abc.morna.example", {}, "Q")}});
  struct Case {
    entity::QuotaSetting quota;
    std::optional<std::string> iamText;  // nothing: through provisioning
  } cases[] = {{entity::QuotaSetting::NO_CHANGE_TO_QUOTA, "5GB"},
               {entity::QuotaSetting::QUOTA_200_MB, "200MB"},
               {entity::QuotaSetting::QUOTA_5_GB, "5GB"},
               {entity::QuotaSetting::QUOTA_500_MB, std::nullopt}};
  for (const auto& c : cases) {
    size_t iamBefore = iam.changes().size(), queuedBefore = ferrox.queue().size();
    // The provisioning case names an account the directory lacks: it is refused there.
    (void)manager->UpdateMailbox("abc-quota",
                                 desiredMailbox("quota@abc.morna.example", {}, "Q", c.quota), true);
    auto sent = iam.changes();
    if (c.iamText) {
      ASSERT_EQ(sent.size(), iamBefore + 1);
      EXPECT_EQ(sent.back().body["quota"], *c.iamText);
      EXPECT_EQ(ferrox.queue().size(), queuedBefore);
    } else {
      EXPECT_EQ(sent.size(), iamBefore);
      EXPECT_EQ(lastEdit().config().quota(), fxm::QUOTA_500_MB);
    }
  }
}

// A 409 counts as a disabled mailbox because of its text, not its status. The present state is
// then read from the directory and the change goes through provisioning, even for 5 GB, which IAM
// could name. Without an account in the directory there is nothing to compare with, so abc-ghost
// ends in an error and no request is queued.
TEST_F(KelUserManagerTest, DisabledMailboxIsEditedFromTheDirectoryState) {
  std::string disabled = "Service 'Mailbox' is not enabled (state = DISABLED)";
  iam.on("GET /usermgr/user/abc-smail/service/Mailbox", {{409, disabled, "text/plain"}});
  ASSERT_TRUE(manager->UpdateMailbox(
      "abc-smail",
      desiredMailbox("sam@abc.morna.example", {}, "Sam Mail", entity::QuotaSetting::QUOTA_5_GB),
      true));
  EXPECT_EQ(lastEdit().mailbox_kelid(), "abc-smail");
  EXPECT_TRUE(iam.changes().empty());

  iam.on("GET /usermgr/user/abc-ghost/service/Mailbox", {{409, disabled, "text/plain"}});
  size_t queued = ferrox.queue().size();
  EXPECT_EQ(
      manager->UpdateMailbox("abc-ghost", desiredMailbox("g@abc.morna.example", {}, "G"), true)
          .error()
          .message,
      "The mailbox service of abc-ghost is disabled and the directory holds no account "
      "abc-ghost; the mailbox was not changed\n");
  EXPECT_EQ(ferrox.queue().size(), queued);

  // A 409 with another text is an ordinary IAM error. A 200 without JSON, which GetMailbox treats
  // as "no mailbox", is an error for an update, as the change cannot be worked out without the
  // present state.
  iam.on("GET /usermgr/user/abc-other/service/Mailbox", {{409, "conflict", "text/plain"}});
  iam.on("GET /usermgr/user/abc-html/service/Mailbox", {{200, "<html/>", "text/html"}});
  EXPECT_EQ(
      manager->UpdateMailbox("abc-other", desiredMailbox("o@abc.morna.example", {}, "O"), true)
          .error()
          .message,
      "Iam method Get Mailbox return error with status code 409 and message conflict\n");
  EXPECT_EQ(manager->UpdateMailbox("abc-html", desiredMailbox("h@abc.morna.example", {}, "H"), true)
                .error()
                .message,
            "Iam method Get Mailbox return error with status code 200 and message <html/>\n");
  EXPECT_TRUE(iam.changes().empty());
}

TEST_F(KelUserManagerTest, RefusedProvisioningIsReportedAndChangesNothing) {
  iam.on("GET /usermgr/user/abc-qmail/service/Mailbox",
         {{200, iamMailbox("quirin@abc.morna.example", {}, "Quirin Mail")}});
  // Compared with the state before, not with a fixed list, because another test may already have
  // added an alias to this account in the shared directory.
  auto before = account("abc-qmail");
  // Another account holds the address.
  auto r = manager->UpdateMailbox(
      "abc-qmail",
      desiredMailbox("quirin@abc.morna.example", {"sam@abc.morna.example"}, "Quirin Mail"), true);
  EXPECT_EQ(r.error().message, "Error adding users to group");
  // The request was accepted into the queue and failed there, so the error has to come from
  // waiting for its outcome, not from sending it.
  EXPECT_EQ(ferrox.queue().back().info.status(), fxm::ERROR);
  auto after = account("abc-qmail");
  EXPECT_EQ(after.GetAttributeValues("proxyAddresses"),
            before.GetAttributeValues("proxyAddresses"));
}

TEST_F(KelUserManagerTest, PasswordsWaitOrWarnAndLetABindSucceed) {
  // The script lists the states the request passes through. ENQUEUED is printed while waiting, and
  // FINISHED ends the wait.
  ferrox.setScript({fxm::ENQUEUED, fxm::FINISHED});
  ASSERT_TRUE(manager->UpdatePasswords("abc-rmail", "ldap-pw-1#", "ad-pw-1#", true));
  EXPECT_EQ(console.output(), "Waiting\nENQUEUED\n");
  std::string adDn = account("abc-rmail").dn;
  // The two passwords belong to two entries: the account below the AD suffix and the one with the
  // same name below accountsPeople(). Binding to both shows that they were not swapped.
  EXPECT_TRUE(ferroxsandbox::tryBind(instance.uri, instance.caFile, adDn, "ad-pw-1#"));
  EXPECT_TRUE(ferroxsandbox::tryBind(instance.uri, instance.caFile,
                                     "cn=abc-rmail," + instance.accountsPeople(), "ldap-pw-1#"));

  // With ENQUEUED as the only state the request stays unfinished. Not waiting still counts as
  // success, so the warning is the caller's only sign, and the failing bind below confirms that
  // the new password is not in effect. The console text has grown since the first call, so the
  // expected output starts with the earlier lines.
  ferrox.setScript({fxm::ENQUEUED});
  ASSERT_TRUE(manager->UpdatePasswords("abc-rmail", "ldap-pw-2#", "ad-pw-2#", false));
  EXPECT_EQ(console.output(), "Waiting\nENQUEUED\nWARNING: a ferrox request is still pending\n");
  EXPECT_EQ(ferrox.queue().back().info.status(), fxm::ENQUEUED);
  EXPECT_FALSE(ferroxsandbox::tryBind(instance.uri, instance.caFile, adDn, "ad-pw-2#"));
  EXPECT_EQ(console.output().find("pw-"), std::string::npos) << "no password in the output";
}

// ---- accounts by name, many at a time ----------------------------------------

// An account entry below `ou` with the names `cns` and a description.
std::string accountEntry(const std::string& ou, const Strings& cns,
                         const std::string& description) {
  // The first name also forms the DN, so `cns` must not be empty; further names become additional
  // cn values of the same entry. Two entries may share a name as long as `ou` differs, since their
  // DNs then differ. The closing blank line lets entries be joined into one LDIF text.
  std::string e = "dn: CN=" + cns.front() + "," + ou +
                  ",dc=ad,dc=kel,dc=example\nobjectClass: top\nobjectClass: person\n"
                  "objectClass: organizationalPerson\nobjectClass: user\nsn: Named\n";
  for (const auto& cn : cns) e += "cn: " + cn + "\n";
  if (!description.empty()) e += "description: " + description + "\n";
  return e + "\n";
}

// Accounts whose names a combined search cannot answer by itself: one name
// held by two accounts, names with blanks or letters beyond ASCII (which the
// directory folds and normalises), a name with filter characters, and an
// account with a second, non-ASCII name.
std::string namedAccounts() {
  // The twins differ in their descriptions, which is how a test can tell which of them was
  // returned. The one below OU=People comes first, and the expected answers count on the directory
  // returning it first.
  return accountEntry("OU=People", {"dup-twin"}, "the first twin") +
         accountEntry("OU=ServiceAccounts,OU=MORNA", {"dup-twin"}, "the second twin") +
         accountEntry("OU=People", {"dup spaced"}, "") +
         accountEntry("OU=People", {"dup-zoë"}, "") + accountEntry("OU=People", {"dup-star*"}, "") +
         accountEntry("OU=People", {"dup-multi", "dup-mülti"}, "");
}

// Counts the searches it passes on to the real directory.
class CountingDirectory : public DirectoryConnection {
 public:
  explicit CountingDirectory(std::unique_ptr<DirectoryConnection> d) : d_(std::move(d)) {}
  Result<std::vector<LdapEntry>> Search(const LdapSearchRequest& r) override {
    // Counted before the search is passed on, so a failing one counts as well.
    ++*searches;
    return d_->Search(r);
  }
  void Close() override { d_->Close(); }
  // Shared because the object itself moves into the manager. The fixture keeps a second reference,
  // through which it can read and reset the count.
  std::shared_ptr<int> searches = std::make_shared<int>(0);

 private:
  std::unique_ptr<DirectoryConnection> d_;
};

// A directory of its own with the extra names added. The tests here change nothing in it. The
// manager has neither an IAM nor a provisioning client, so only its directory lookups may be
// called.
class KelUserManyNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // kAccounts ends with a single line break, so the added one makes the blank line that
    // separates its last entry from the first of namedAccounts.
    slapd = new ferroxtest::PrivateSlapd(std::string(kAccounts) + "\n" + namedAccounts());
  }
  static void TearDownTestSuite() {
    delete slapd;
    slapd = nullptr;
  }
  void SetUp() override {
    setSettings(slapd->settings());
    auto ad = getAdConnection(slapd->info().adUsername, slapd->info().adPassword);
    ASSERT_TRUE(ad) << ad.error().message;
    auto counting = std::make_unique<CountingDirectory>(std::move(*ad));
    // The counter is copied before the next statement moves `counting` away and leaves it null.
    searches = counting->searches;
    manager = std::make_unique<KelUserManager>(nullptr, nullptr, std::move(counting),
                                               ferroxtest::unreadWait());
  }
  void TearDown() override { setSettings(Settings::builtIn()); }

  static ferroxtest::PrivateSlapd* slapd;
  std::shared_ptr<int> searches;
  std::unique_ptr<KelUserManager> manager;
};
ferroxtest::PrivateSlapd* KelUserManyNames::slapd = nullptr;

// An answer as the comparison sees it: the account's name and description, or "-".
std::string seen(const std::optional<entity::KelUser>& u) {
  // The name shows the directory's spelling and the description tells the twins apart. An account
  // without a description reads "abc-pmail / ", which keeps it distinct from "-" for no account.
  return u ? u->Username + " / " + u->Description : "-";
}

// GetFromAd serves as the measure: for every run the combined lookup must give the same answers in
// the same order, with the stated number of searches.
TEST_F(KelUserManyNames, GiveEveryNameTheAnswerOfItsOwnSearchInFewSearches) {
  struct Name {
    std::string name;
    std::string expected;  // seen()
  };
  const std::vector<Name> named = {
      {"abc-pmail", "abc-pmail / "},
      {"ABC-Qmail", "abc-qmail / "},  // the directory ignores case
      {"abc-qmail", "abc-qmail / "},  // the same account again, by another spelling
      {"abc-pmail", "abc-pmail / "},  // the same name twice
      {"abc-nobody", "-"},
      {"dup-twin", "dup-twin / the first twin"},  // the directory's first of the two
      {"DUP-STAR*", "dup-star* / "},              // "*" matched literally
      {"dup-*", "-"},                             // no wildcard
      {"abc-pmail)(cn=*", "-"},                   // no filter of its own
      {"Dup  Spaced", "dup spaced / "},           // blanks folded by the directory
      {"DUP-ZOË", "dup-zoë / "},                  // letters beyond ASCII
  };
  struct Run {
    std::string what;
    std::vector<std::string> names;
    int searches;
  };
  std::vector<std::string> many;
  // The table comes first, so position i in `many` is still entry i of `named`, as the last loop
  // needs. Its 11 names and the 120 invented ones make 131. Without the one with blanks and the
  // one beyond ASCII, 129 are left, repeats included: one search of 100 and one of 29.
  for (const auto& n : named) many.push_back(n.name);
  for (int i = 0; i < 120; ++i) many.push_back(fmt::format("abc-none{}", i));
  const std::vector<Run> runs = {
      // 129 plain names: two searches of at most 100; the twin, the blanks and
      // the letters beyond ASCII on their own.
      {"the table with 120 names more", many, 2 + 3},
      // An answer with a name not plainly one of those asked for (dup-mülti)
      // leaves every name of its search to a search of its own.
      {"an account with a second name", {"dup-multi", "abc-pmail", "abc-nobody"}, 1 + 3},
      {"no names", {}, 0},
      {"only names without an account", {"abc-nobody", "abc-none1"}, 1},
  };
  for (const auto& run : runs) {
    // These lookups also pass through the counter, so it is set back to zero before the combined
    // lookup, and the check at the end of the run sees the combined searches alone.
    std::vector<std::string> oneByOne;
    for (const auto& name : run.names) {
      auto one = manager->GetFromAd(name);
      ASSERT_TRUE(one) << name << ": " << one.error().message;
      oneByOne.push_back(seen(*one));
    }
    *searches = 0;
    auto together = manager->GetManyFromAd(run.names);
    ASSERT_TRUE(together) << run.what << ": " << together.error().message;
    ASSERT_EQ(together->size(), run.names.size()) << run.what;
    for (std::size_t i = 0; i < run.names.size(); ++i)
      EXPECT_EQ(seen((*together)[i]), oneByOne[i]) << run.what << ": " << run.names[i];
    EXPECT_EQ(*searches, run.searches) << run.what;
  }
  // The loop above would miss a mistake that both lookups share, so the table's answers are also
  // checked against fixed text.
  for (std::size_t i = 0; i < named.size(); ++i)
    EXPECT_EQ(seen((*manager->GetManyFromAd(many))[i]), named[i].expected) << named[i].name;
}

TEST_F(KelUserManyNames, AFailedSearchFailsTheLookup) {
  // This is the manager's own TearDown, which closes the directory connection. The lookup must
  // then return an error; a list of empty answers would make existing accounts look absent.
  manager->TearDown();
  EXPECT_FALSE(manager->GetManyFromAd({"abc-pmail", "abc-nobody"}));
}
}  // namespace
}  // namespace ferroxctl
