/*
 * Drives provisioning requests through a real gRPC client and service into a private slapd, then
 * reads the resulting entries back. A request goes from the client to the in-process service,
 * whose executor hands it to ProvisioningDirectory::apply; the answer's status tells whether it
 * was carried out or refused. The fixture checks the outcome over a separate admin connection or
 * by binding with the new passwords, so it doesn't rely on the service's own word. The slapd is
 * shared by the whole suite while service, client and connection are new for each test, so
 * directory changes outlast a test but queue and call counts don't.
 */
#include "fake/provisioning_directory.hpp"

#include <grpcpp/client_context.h>
#include <gtest/gtest.h>

#include <atomic>

#include "servis/morna/ferroxapi/client.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxsandbox {
namespace {

namespace fx = ::morna::ferroxapi;
using ferroxctl::getMailAddressMessage;
using ferroxsandbox::LdapEntry;

// An account with one primary address (upper-case SMTP:, equal to mail) and two aliases
// (lower-case smtp:). The mailbox edit test depends on this start: t.member is already an alias
// there, so making it primary has to move an existing value rather than add a second one.
const char* kExtra = R"(dn: CN=abc-tmember,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
cn: abc-tmember
sn: Member
givenName: Tim
displayName: Tim Member
mail: tim@abc.morna.example
proxyAddresses: SMTP:tim@abc.morna.example
proxyAddresses: smtp:t.member@abc.morna.example
proxyAddresses: smtp:abc-tmember@kel.example
mDBStorageQuota: 163840
)";

// One private directory for the suite: every test changes objects of its own.
class ProvisioningDirectoryTest : public ::testing::Test {
 protected:
  // The server starts once, before the first test, with kExtra added to its data. What a test
  // writes is still there for the next one, so a new test should pick accounts, names and
  // addresses that the others leave alone.
  static void SetUpTestSuite() { slapd = new ferroxtest::PrivateSlapd(kExtra); }
  static void TearDownTestSuite() {
    delete slapd;
    slapd = nullptr;
  }
  void SetUp() override {
    // Loaded first to stop here with a clear message if the instance can't be read; the same
    // values open the admin connection below.
    auto dir = instance();
    ASSERT_TRUE(dir) << dir.error().message;
    directory = std::make_shared<ProvisioningDirectory>(instance);
    // The lambda holds its own shared_ptr, so the ProvisioningDirectory lives as long as the
    // executor that calls it. The executor is set before start, so it is in place when the first
    // request arrives.
    service.setExecutor(
        [d = directory](const fx::RequestInformationMessage& r) { return d->apply(r); });
    ASSERT_TRUE(service.start({}));
    // The client connects to the address of the running service, which is why this follows start.
    client = std::move(*ferroxctl::NewFerroxapiClient(service.address()));
    // Binds as the AD admin directly to slapd, past the service. dump and entry read through this
    // connection.
    auto admin = DirectoryAdmin::open(dir->uri, dir->caFile, dir->adAdminDn, dir->adminPassword);
    ASSERT_TRUE(admin) << admin.error().message;
    ad = std::move(*admin);
  }
  // Static so that it can be passed to ProvisioningDirectory as a plain function. It reads slapd
  // when called, so it works only between SetUpTestSuite and TearDownTestSuite. The CA certificate
  // comes from the sandbox state directory, not from the private server's own.
  static ferroxctl::Result<DirectoryInstance> instance() {
    return DirectoryInstance::load(
        slapd->info().dir + "/instance.json",
        ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE") + "/pki/ca.pem");
  }
  // The entries of the AD suffix matching `filter`, as "dn: attr=v1|v2 ..." text.
  std::string dump(const std::string& filter) {
    // Two dumps compare equal only if entries, attributes and values come back in the same order
    // as well. A filter that matches nothing gives an empty string.
    auto found = ad->search("dc=ad,dc=kel,dc=example", filter);
    EXPECT_TRUE(found);
    std::string out;
    for (const auto& e : *found) {
      out += e.dn + "\n";
      for (const auto& a : e.attributes) {
        // A change time is no part of the content being compared, so it stays out of the text.
        if (a.name == "whenChanged") continue;
        out += "  " + a.name + ":";
        for (const auto& v : a.values) out += " " + v;
        out += "\n";
      }
    }
    return out;
  }
  // Expects exactly one match. Otherwise the failure is recorded and the test goes on with the
  // first match or an empty entry, so later checks fail instead of reading past the end.
  LdapEntry entry(const std::string& filter) {
    auto found = ad->search("dc=ad,dc=kel,dc=example", filter);
    EXPECT_TRUE(found && found->size() == 1) << filter;
    return found && !found->empty() ? found->front() : LdapEntry{};
  }
  // Makes one call and returns its answer. A refused request still counts as a successful call
  // here: the refusal is in the answer's status and comment, and only a failed call trips the
  // expectation.
  template <typename Send>
  fx::RequestInformationMessage send(Send call) {
    // gRPC forbids reusing a ClientContext, so each call gets a new one.
    grpc::ClientContext ctx;
    auto r = call(ctx);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : fx::RequestInformationMessage{};
  }
  fx::RequestInformationMessage edit(const fx::EditMailboxMessage& m) {
    return send([&](grpc::ClientContext& c) { return client->EditMailbox(c, m); });
  }

  // Owned by the suite functions, not by a fixture object. The members below are destroyed in
  // reverse order, so the client goes before the service it talks to.
  static ferroxtest::PrivateSlapd* slapd;
  std::shared_ptr<ProvisioningDirectory> directory;
  FerroxapiService service;
  std::unique_ptr<ferroxctl::FerroxapiClient> client;
  std::unique_ptr<DirectoryAdmin> ad;
};
ferroxtest::PrivateSlapd* ProvisioningDirectoryTest::slapd = nullptr;

// Combines a new primary, an added alias and two removals in one request, to show how they
// interact: tim is dropped, t.member turns from smtp: to SMTP:, timmy is added, and the
// kel.example alias, which the request doesn't mention, survives.
TEST_F(ProvisioningDirectoryTest, MailboxEditLandsInTheAccountEntry) {
  fx::EditMailboxMessage m;
  m.set_mailbox_kelid("abc-tmember");
  m.set_display_name("Tim M. Member");
  auto* c = m.mutable_config();
  *c->mutable_new_primary_email() = getMailAddressMessage("t.member@abc.morna.example");
  *c->add_aliases_to_add() = getMailAddressMessage("timmy@abc.morna.example");
  // The old primary goes; so does the new primary, which stays primary all the same.
  *c->add_aliases_to_remove() = getMailAddressMessage("t.member@abc.morna.example");
  *c->add_aliases_to_remove() = getMailAddressMessage("tim@abc.morna.example");
  c->set_quota(fx::QUOTA_10_GB);
  c->set_visibility(fx::HIDDEN);
  EXPECT_EQ(edit(m).status(), fx::FINISHED);
  auto e = entry("(cn=abc-tmember)");
  EXPECT_EQ(e.GetAttributeValue("mail"), "t.member@abc.morna.example");
  // The vector comparison takes order into account, with the primary first. t.member must appear
  // once, without a leftover smtp: form from before the edit.
  EXPECT_EQ(
      e.GetAttributeValues("proxyAddresses"),
      (std::vector<std::string>{"SMTP:t.member@abc.morna.example", "smtp:abc-tmember@kel.example",
                                "smtp:timmy@abc.morna.example"}));
  // A quota other than the default needs both attributes: the number itself, and mDBUseDefaults
  // set to FALSE.
  EXPECT_EQ(e.GetAttributeValue("mDBStorageQuota"), "9728000");
  EXPECT_EQ(e.GetAttributeValue("mDBUseDefaults"), "FALSE");
  EXPECT_EQ(e.GetAttributeValue("msExchHideFromAddressLists"), "TRUE");
  EXPECT_EQ(e.GetAttributeValue("displayName"), "Tim M. Member");

  // Nothing to change: quota 0, visibility 0, no names keep what is there.
  fx::EditMailboxMessage quotaOnly;
  quotaOnly.set_mailbox_kelid("abc-tmember");
  quotaOnly.mutable_config()->set_quota(fx::QUOTA_5_GB);
  EXPECT_EQ(edit(quotaOnly).status(), fx::FINISHED);
  auto after = entry("(cn=abc-tmember)");
  // QUOTA_5_GB is expressed by falling back to the defaults, so the flag must turn from the FALSE
  // of the first edit to TRUE.
  EXPECT_EQ(after.GetAttributeValue("mDBUseDefaults"), "TRUE");
  EXPECT_EQ(after.GetAttributeValue("mail"), "t.member@abc.morna.example");
  EXPECT_EQ(after.GetAttributeValue("msExchHideFromAddressLists"), "TRUE");
}

// One request carries two passwords, each meant for a different entry of the same account: one
// under the AD suffix, one under the accounts suffix.
TEST_F(ProvisioningDirectoryTest, PasswordsAreSetForBindsAndNeverKeptInTheQueue) {
  auto dir = *instance();
  fx::EditMailboxMessage m;
  m.set_mailbox_kelid("eother");
  m.set_ldap_password("ldap-secret-4711#");
  m.set_active_directory_password("ad-secret-0815#");
  EXPECT_EQ(edit(m).status(), fx::FINISHED);
  std::string adDn = "CN=eother,OU=People,dc=ad,dc=kel,dc=example";
  std::string ldapDn = "cn=eother,ou=people,dc=accounts,dc=kel,dc=example";
  EXPECT_TRUE(tryBind(dir.uri, dir.caFile, adDn, "ad-secret-0815#"));
  EXPECT_TRUE(tryBind(dir.uri, dir.caFile, ldapDn, "ldap-secret-4711#"));
  // The crossed bind must fail; it would succeed if one password had been written to both entries.
  EXPECT_FALSE(tryBind(dir.uri, dir.caFile, adDn, "ldap-secret-4711#"));
  auto stored = entry("(cn=eother)").GetAttributeValue("userPassword");
  EXPECT_EQ(stored.find("ad-secret"), std::string::npos);  // hashed by slapd
  // Both passwords contain the word "secret", so one search of the server log covers the two.
  EXPECT_EQ(slapd->info().logText().find("secret"), std::string::npos);
  fx::EditMailboxMessage kept;
  // The queue keeps the request packed in an Any, so it must be unpacked to look inside. The
  // account name is still there, which shows that the password fields were blanked and not the
  // whole message.
  ASSERT_TRUE(service.queue().back().info.request().UnpackTo(&kept));
  EXPECT_EQ(kept.mailbox_kelid(), "eother");
  EXPECT_TRUE(kept.ldap_password().empty());
  EXPECT_TRUE(kept.active_directory_password().empty());
}

// Each request is built to fail for one reason, and the directory text is compared before and
// after the whole series.
TEST_F(ProvisioningDirectoryTest, RefusedRequestsEndInErrorAndChangeNothing) {
  std::string before = dump("(|(objectClass=user)(objectClass=group)(objectClass=contact))");
  fx::EditMailboxMessage unknown;
  unknown.set_mailbox_kelid("nobody");
  unknown.set_active_directory_password("x-secret#");
  // The display name alone would be a valid change. It must not land either, which holds only if
  // the address is checked before anything is written.
  fx::EditMailboxMessage taken;  // jdoe's address, asked for another account
  taken.set_mailbox_kelid("bmeier");
  *taken.mutable_config()->add_aliases_to_add() = getMailAddressMessage("jane@morna.example");
  taken.set_display_name("must not land");
  // The address is free, so only the existing name can cause the refusal.
  fx::CreateDistributionListMessage listExists;
  *listExists.mutable_primary_email() = getMailAddressMessage("fresh@morna.example");
  listExists.set_name("morna-dbl-42");
  fx::CreateContactMessage contactTaken;
  *contactTaken.mutable_email() = getMailAddressMessage("alice@partner.example");
  fx::EditDistributionListMessage noList;
  *noList.mutable_primary_email() = getMailAddressMessage("nolist@morna.example");
  fx::DeleteContactMessage noContact;
  *noContact.mutable_email() = getMailAddressMessage("nobody@partner.example");
  fx::CreateGuestMessage guestExists;
  guestExists.set_first_name("Gerda");
  guestExists.set_last_name("Gast");
  *guestExists.mutable_email() = getMailAddressMessage("gerda.gast@example.org");
  struct Case {
    const char* name;
    std::function<ferroxctl::FerroxapiClient::Answer(grpc::ClientContext&)> call;
    const char* comment;
  } cases[] = {
      {"unknown account", [&](auto& c) { return client->EditMailbox(c, unknown); },
       "unknown account nobody"},
      {"address taken", [&](auto& c) { return client->EditMailbox(c, taken); },
       "the address jane@morna.example is already taken by cn=jdoe"},
      {"list exists", [&](auto& c) { return client->CreateDistributionList(c, listExists); },
       "a list named morna-dbl-42 exists"},
      {"contact taken", [&](auto& c) { return client->CreateContact(c, contactTaken); },
       "the address alice@partner.example is already taken"},
      {"no list", [&](auto& c) { return client->EditDistributionList(c, noList); },
       "no list with the address nolist@morna.example"},
      {"no contact", [&](auto& c) { return client->DeleteContact(c, noContact); },
       "no contact with the address nobody@partner.example"},
      {"guest exists", [&](auto& c) { return client->CreateGuest(c, guestExists); },
       "a guest account for gerda.gast@example.org exists"},
  };
  for (const auto& k : cases) {
    auto r = send(k.call);
    EXPECT_EQ(r.status(), fx::ERROR) << k.name;
    // rfind with position 0 matches only at the start, so k.comment is a prefix and the refusal
    // may go on after it.
    EXPECT_EQ(r.comment().rfind(k.comment, 0), 0u) << k.name << ": " << r.comment();
  }
  EXPECT_EQ(dump("(|(objectClass=user)(objectClass=group)(objectClass=contact))"), before);
}

// Follows a list and a contact through their whole life; each step builds on the state the one
// before left behind.
TEST_F(ProvisioningDirectoryTest, ListsAndContactsAreCreatedEditedAndDeleted) {
  fx::CreateDistributionListMessage create;
  *create.mutable_primary_email() = getMailAddressMessage("chess@morna.example");
  create.set_name("morna-dbl-77");
  create.set_display_name("MORNA Chess");
  create.set_visibility(fx::HIDDEN);
  *create.add_aliases_to_add() = getMailAddressMessage("schach@morna.example");
  EXPECT_EQ(send([&](auto& c) { return client->CreateDistributionList(c, create); }).status(),
            fx::FINISHED);
  auto list = entry("(cn=morna-dbl-77)");
  // A list's cn comes from its name, not from its address, while later edits and the deletion find
  // it by primary address.
  EXPECT_EQ(list.dn, "cn=morna-dbl-77,ou=Lists,ou=MORNA,dc=ad,dc=kel,dc=example");
  EXPECT_EQ(list.GetAttributeValues("proxyAddresses"),
            (std::vector<std::string>{"SMTP:chess@morna.example", "smtp:schach@morna.example"}));
  EXPECT_EQ(list.GetAttributeValue("msExchHideFromAddressLists"), "TRUE");
  EXPECT_FALSE(list.GetAttributeValue("whenCreated").empty());

  fx::EditDistributionListMessage editList;
  *editList.mutable_primary_email() = getMailAddressMessage("chess@morna.example");
  *editList.add_aliases_to_remove() = getMailAddressMessage("schach@morna.example");
  editList.set_description("Chess players");
  // VISIBLE writes an explicit FALSE over the TRUE from creation; leaving visibility unset would
  // keep the list hidden.
  editList.set_visibility(fx::VISIBLE);
  EXPECT_EQ(send([&](auto& c) { return client->EditDistributionList(c, editList); }).status(),
            fx::FINISHED);
  list = entry("(cn=morna-dbl-77)");
  EXPECT_EQ(list.GetAttributeValues("proxyAddresses"),
            std::vector<std::string>{"SMTP:chess@morna.example"});
  EXPECT_EQ(list.GetAttributeValue("description"), "Chess players");
  EXPECT_EQ(list.GetAttributeValue("msExchHideFromAddressLists"), "FALSE");

  fx::CreateContactMessage contact;
  *contact.mutable_email() = getMailAddressMessage("zoe@extern.example");
  contact.set_first_name("Zoe");
  contact.set_last_name("Extern");
  contact.set_description("managed by MORNA");
  *contact.add_internal_aliases() = getMailAddressMessage("zoe.extern@morna.example");
  EXPECT_EQ(send([&](auto& c) { return client->CreateContact(c, contact); }).status(),
            fx::FINISHED);
  // A contact's cn is its address, so a new address also renames the entry. The old address isn't
  // kept as an alias, but the internal alias moves along.
  fx::EditContactMessage move;
  *move.mutable_current_email() = getMailAddressMessage("zoe@extern.example");
  *move.mutable_new_email() = getMailAddressMessage("zoe@new.example");
  move.set_display_name("Zoe Extern");
  EXPECT_EQ(send([&](auto& c) { return client->EditContact(c, move); }).status(), fx::FINISHED);
  auto moved = entry("(cn=zoe@new.example)");
  EXPECT_EQ(moved.dn, "cn=zoe@new.example,ou=Contacts,ou=MORNA,dc=ad,dc=kel,dc=example");
  EXPECT_EQ(moved.GetAttributeValues("proxyAddresses"),
            (std::vector<std::string>{"SMTP:zoe@new.example", "smtp:zoe.extern@morna.example"}));
  EXPECT_EQ(moved.GetAttributeValue("displayName"), "Zoe Extern");

  // Deletion has to name the new address, since the contact no longer holds the old one.
  fx::DeleteContactMessage delContact;
  *delContact.mutable_email() = getMailAddressMessage("zoe@new.example");
  fx::DeleteDistributionListMessage delList;
  *delList.mutable_primary_email() = getMailAddressMessage("chess@morna.example");
  EXPECT_EQ(send([&](auto& c) { return client->DeleteContact(c, delContact); }).status(),
            fx::FINISHED);
  EXPECT_EQ(send([&](auto& c) { return client->DeleteDistributionList(c, delList); }).status(),
            fx::FINISHED);
  EXPECT_EQ(dump("(|(cn=zoe*)(cn=morna-dbl-77))"), "");
}

// The request gives no account name; the service picks one, so the test first finds the guest by
// mail and reads the name from cn.
TEST_F(ProvisioningDirectoryTest, GuestsGetAnAccountInBothDirectories) {
  auto dir = *instance();
  fx::CreateGuestMessage guest;
  guest.set_first_name("Hanna");
  guest.set_last_name("Hilfe");
  *guest.mutable_email() = getMailAddressMessage("hanna@example.org");
  guest.mutable_config()->set_quota(fx::QUOTA_200_MB);
  guest.set_ldap_password("guest-ldap-1#");
  guest.set_active_directory_password("guest-ad-1#");
  EXPECT_EQ(send([&](auto& c) { return client->CreateGuest(c, guest); }).status(), fx::FINISHED);
  auto accounts = DirectoryAdmin::open(dir.uri, dir.caFile, dir.accountsAdminDn, dir.adminPassword);
  ASSERT_TRUE(accounts);
  auto found = (*accounts)->search(dir.accountsPeople(), "(mail=hanna@example.org)");
  ASSERT_TRUE(found && found->size() == 1);
  std::string kelid = found->front().GetAttributeValue("cn");
  // The number holds only as long as no other test in the suite creates a guest, because they
  // share the directory. The refused guest request above must not use one up either.
  EXPECT_EQ(kelid, "gst1002");  // gst1001 is in the seed
  EXPECT_TRUE(tryBind(dir.uri, dir.caFile, found->front().dn, "guest-ldap-1#"));
  EXPECT_TRUE(
      tryBind(dir.uri, dir.caFile, "CN=gst1002,OU=People,dc=ad,dc=kel,dc=example", "guest-ad-1#"));
  EXPECT_EQ(entry("(cn=gst1002)").GetAttributeValue("mDBStorageQuota"), "163840");

  // An edit names the guest by account name instead of mail. The new password is proved by a bind
  // to the accounts entry.
  fx::EditGuestMessage renew;
  renew.set_kelid("gst1002");
  renew.set_end_date("31.12.2027");
  renew.set_ldap_password("guest-ldap-2#");
  EXPECT_EQ(send([&](auto& c) { return client->EditGuest(c, renew); }).status(), fx::FINISHED);
  EXPECT_TRUE(tryBind(dir.uri, dir.caFile, found->front().dn, "guest-ldap-2#"));
  fx::EditGuestMessage unknown;
  unknown.set_kelid("gst9999");
  EXPECT_EQ(send([&](auto& c) { return client->EditGuest(c, unknown); }).status(), fx::ERROR);
}

TEST_F(ProvisioningDirectoryTest, WithADelayRequestsWaitBeforeTheyAreCarriedOut) {
  // The service's time is the test's: the delay passes when the test says so.
  std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::now()};
  service.setClock([&] { return now.load(); });
  service.setDelay(std::chrono::milliseconds(200));
  fx::EditMailboxMessage m;
  m.set_mailbox_kelid("dnoquota");
  m.mutable_config()->set_quota(fx::QUOTA_1_GB);
  auto queued = edit(m);
  EXPECT_EQ(queued.status(), fx::ENQUEUED);
  fx::RequestInformationIdMessage id;
  id.set_id(queued.id());
  auto poll = [&] {
    return send([&](grpc::ClientContext& c) { return client->GetRequestMessage(c, id); });
  };
  EXPECT_EQ(poll().status(), fx::PROCESSING);
  // Read past the service: while the request waits, the directory must be untouched, and this
  // account has no quota of its own to begin with.
  EXPECT_EQ(entry("(cn=dnoquota)").GetAttributeValue("mDBStorageQuota"), "");
  // Checks the limit exactly: at 199 of 200 ms the request still waits, and one more millisecond,
  // 200 in all, is enough to finish it.
  now = now.load() + std::chrono::milliseconds(199);
  EXPECT_EQ(poll().status(), fx::PROCESSING) << "not yet";
  now = now.load() + std::chrono::milliseconds(1);
  EXPECT_EQ(poll().status(), fx::FINISHED);
  EXPECT_EQ(entry("(cn=dnoquota)").GetAttributeValue("mDBStorageQuota"), "819200");
  // One edit and three polls. The reads through entry go straight to slapd and don't count, and
  // the service is new for this test, so no earlier calls show up.
  EXPECT_EQ(service.callCounts(),
            (std::map<std::string, int>{{"EditMailbox", 1}, {"GetRequestMessage", 3}}));
}

}  // namespace
}  // namespace ferroxsandbox
