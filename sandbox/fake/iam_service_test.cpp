/*
 * Runs a simulated IAM service over a private LDAP directory and checks it from both sides.
 * Requests go through the IAM client over HTTP, and their effects are read back from the directory
 * over an administrator's own connection, so an answer that reports a change without making it
 * fails the test. Each fixture test has its own directory and service and may therefore count
 * calls, script answers or delete accounts without disturbing the others. The masking of secrets
 * is tested without a service, by feeding it JSON directly.
 */
#include "fake/iam_service.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/directory_admin.hpp"
#include "openapi/iam/client.hpp"
#include "openapi/iam/operations.hpp"
#include "support/text.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/grpc_testing.hpp"

namespace ferroxsandbox {
namespace {

using json = nlohmann::json;
using namespace ferroxctl::iam;
using namespace std::chrono_literals;

// An account whose mailbox service the institution has switched off.
constexpr const char* kDisabledAccount = R"(
dn: CN=fdisabled,OU=People,dc=ad,dc=kel,dc=example
objectClass: top
objectClass: person
objectClass: organizationalPerson
objectClass: user
objectClass: kelIamObject
cn: fdisabled
sn: Disabled
mail: f.disabled@morna.example
kelService: Mailbox:DISABLED
)";

// An entry as the test reads it back with the directory's administrator.
struct DirEntry {
  ferroxsandbox::LdapEntry e;
  std::string first(std::string_view n) const { return e.GetAttributeValue(n); }
  const std::vector<std::string>& values(std::string_view n) const {
    return e.GetAttributeValues(n);
  }
  bool has(std::string_view n) const { return !values(n).empty(); }
};

// A private IAM service over a private directory, so changes stay in this test.
class IamServiceTest : public ::testing::Test {
 protected:
  IamServiceTest()
      : ctx(ferroxtest::trustSandboxPki()),
        slapd(kDisabledAccount),
        iam(IamService::Options{slapd.info().dir + "/instance.json", false}),
        instance(*DirectoryInstance::load(slapd.info().dir + "/instance.json", ctx.caCertFile)),
        directory(std::move(*DirectoryAdmin::open(instance.uri, instance.caFile, instance.adAdminDn,
                                                  instance.adminPassword))) {
    auto started = iam.start(ctx);
    EXPECT_TRUE(started) << started.error().message;
    EXPECT_EQ((*started)["iamOrigin"], iam.origin());
  }
  // The destructor body runs before any member is destroyed, so the service stops while its
  // directory is still up.
  ~IamServiceTest() override { iam.stop(); }

  // Builds a client that signs in with Basic auth. An empty password stands for the service's own,
  // so a test of a refused sign-in must pass a wrong one that is not empty.
  std::unique_ptr<Client> client(const std::string& password = "") {
    auto c = NewClient(iam.origin(),
                       {WithBaseURL(iam.origin() + "/iam-ws-legacy"),
                        WithRequestEditorFn(acceptJsonWithBasicAuth(
                            iam.username(), password.empty() ? iam.password() : password))});
    return std::move(*c);
  }
  // Reads one entry by its DN. A missing entry fails the test but still yields an empty DirEntry,
  // so the checks that follow can run on and report too.
  DirEntry entry(const std::string& dn) {
    auto found = directory->search(dn, "(objectClass=*)", ferroxsandbox::LdapScope::Base);
    EXPECT_TRUE(found && found->size() == 1) << dn;
    return found && !found->empty() ? DirEntry{found->front()} : DirEntry{};
  }
  // Member values as slapd keeps them: it writes the attribute types of a DN
  // value in lower case ("cn=x,ou=People"), so compare without case.
  std::vector<std::string> members(const std::string& dn) {
    std::vector<std::string> out;
    // Kept in a local because values() returns a reference: looping over entry(dn).values(...)
    // directly would destroy the entry before the first pass.
    DirEntry e = entry(dn);
    for (const auto& v : e.values("member")) out.push_back(ferroxctl::lowerAscii(v));
    return out;
  }
  bool exists(const std::string& dn) {
    auto found = directory->search(dn, "(objectClass=*)", ferroxsandbox::LdapScope::Base);
    return found && !found->empty();
  }

  const std::string custom = "OU=Custom,OU=Lists,OU=MORNA,dc=ad,dc=kel,dc=example";
  const std::string lists = "OU=Lists,OU=MORNA,dc=ad,dc=kel,dc=example";
  const std::string people = "OU=People,dc=ad,dc=kel,dc=example";
  const std::string people_lc = "ou=people,dc=ad,dc=kel,dc=example";
  // Members are built in the order declared here, whatever the initializer list says. The
  // directory must be up before the service gets its instance file, and instance must be loaded
  // before directory connects with its URI and password.
  SandboxContext ctx;
  ferroxtest::PrivateSlapd slapd;
  IamService iam;
  DirectoryInstance instance;
  std::unique_ptr<DirectoryAdmin> directory;
};

TEST_F(IamServiceTest, OnlyTheSeededAccountIsServed) {
  auto wrong = client("not-the-password");
  auto r = Read2(*wrong, "morna-it");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->StatusCode, 401);
  EXPECT_NE(r->Body.find("Unauthorized"), std::string::npos);
  EXPECT_EQ(iam.calls()["unauthorized"], 1);
  auto right = Read2(*client(), "morna-it");
  ASSERT_TRUE(right && right->JSON);
  EXPECT_EQ(right->StatusCode, 200);
  EXPECT_EQ(right->JSON->Description, "IT team");
  EXPECT_EQ(right->JSON->Members, (std::vector<std::string>{"jdoe", "cwong"}));
  EXPECT_EQ(right->JSON->GidNumber, "60001");
  // The refused sign-in was counted under "unauthorized" and not under the operation it asked for,
  // so two requests leave Read2 at 1.
  EXPECT_EQ(iam.calls()["Read2"], 1);
}

TEST_F(IamServiceTest, GroupsAreCreatedChangedAndReMemberedInTheDirectory) {
  auto c = client();
  Group g;
  g.Name = "morna-chess/club";  // one path segment, also on the way back
  g.Description = "Chess";
  g.Type = "Custom";
  auto created = Create1(*c, g);
  ASSERT_TRUE(created && created->JSON);
  EXPECT_EQ(created->StatusCode, 200);
  // A slash needs no escape inside a DN, so the name stands here as it is; in the URL path it has
  // to be encoded to stay one segment.
  const std::string dn = "CN=morna-chess/club," + custom;
  EXPECT_EQ(entry(dn).first("description"), "Chess");
  // The seeded morna-it holds 60001, so the new group gets the next number.
  EXPECT_EQ(entry(dn).first("gidNumber"), "60002");
  EXPECT_EQ(Create1(*c, g)->StatusCode, 409);

  // There is no account "nobody". The forgiving form leaves it out and still answers 200, so two
  // of the three names arrive.
  auto add = UpdatePutGroupMembers2(*c, g.Name, "add_forgiving", {"asmith", "nobody", "jdoe"});
  ASSERT_TRUE(add);
  EXPECT_EQ(add->StatusCode, 200);
  EXPECT_EQ(members(dn),
            (std::vector<std::string>{"cn=asmith," + people_lc, "cn=jdoe," + people_lc}));
  // Forgiving: a member already in is no failure.
  EXPECT_EQ(UpdatePutGroupMembers2(*c, g.Name, "add_forgiving", {"jdoe"})->StatusCode, 200);
  // Removal forgives as well: cwong is not in the group, yet the call gives 200 and takes jdoe
  // out.
  EXPECT_EQ(UpdatePutGroupMembers2(*c, g.Name, "del", {"jdoe", "cwong"})->StatusCode, 200);
  EXPECT_EQ(members(dn), std::vector<std::string>{"cn=asmith," + people_lc});
  // Groups refuse a plain "add". Mailing lists are the reverse: they take "add" and answer
  // "add_forgiving" with 400.
  EXPECT_EQ(UpdatePutGroupMembers2(*c, g.Name, "add", {"jdoe"})->StatusCode, 400);
  // Another group of the organisation can be a member too.
  ASSERT_EQ(UpdatePutGroupMembers2(*c, g.Name, "add_forgiving", {"morna-it"})->StatusCode, 200);
  EXPECT_EQ(members(dn).size(), 2u);
  ASSERT_EQ(UpdatePutGroupMembers2(*c, g.Name, "del", {"morna-it"})->StatusCode, 200);
  EXPECT_EQ(members(dn), std::vector<std::string>{"cn=asmith," + people_lc});

  EXPECT_EQ(UpdateGroup1(*c, g.Name, {.Description = "Chess and Go"})->StatusCode, 200);
  EXPECT_EQ(entry(dn).first("description"), "Chess and Go");
  EXPECT_EQ(UpdateGroup1(*c, g.Name, {.Name = "other"})->StatusCode, 400);

  auto read = Read2(*c, g.Name);
  ASSERT_TRUE(read && read->JSON);
  EXPECT_EQ(read->JSON->Name, g.Name);
  EXPECT_EQ(read->JSON->Members, std::vector<std::string>{"asmith"});
  // "morna-chess" is what would be left of the created name if the path were cut at its slash, so
  // a 404 here shows that the whole name is used.
  for (const auto& missing : {"morna-none", "morna-chess"}) {
    EXPECT_EQ(Read2(*c, missing)->StatusCode, 404);
    EXPECT_EQ(UpdateGroup1(*c, missing, {.Description = "x"})->StatusCode, 404);
    EXPECT_EQ(UpdatePutGroupMembers2(*c, missing, "del", {"a"})->StatusCode, 404);
  }
}

// A list change answers 202 with an audit that sorts the names by outcome, so one bad name does
// not stop the others. The member count runs through the test: 3 seeded, 2 added makes 5, 1
// removed leaves 4.
TEST_F(IamServiceTest, ListMemberChangesAcknowledgeExactlyWhatTheyChanged) {
  auto c = client();
  auto list = Read1(*c, "morna-dbl-1");
  ASSERT_TRUE(list && list->JSON);
  EXPECT_EQ(list->JSON->ListName, "morna-dbl-1");
  EXPECT_EQ(list->JSON->Mail, "board@morna.example");
  EXPECT_EQ(list->JSON->GroupType, "global");
  EXPECT_EQ(list->JSON->Members->size(), 3u);
  EXPECT_EQ(list->JSON->ProxyAddresses->front(), "SMTP:board@morna.example");
  EXPECT_EQ(Read1(*c, "morna-smb-7")->JSON->GroupType, "universal");
  EXPECT_EQ(Read1(*c, "morna-dbl-999")->StatusCode, 404);

  auto add =
      ModifyPutMembers1(*c, "morna-dbl-1", "add",
                        std::vector<std::string>{"bmeier", "jdoe", "ghost", "bob@partner.example"});
  ASSERT_TRUE(add && add->JSON && add->JSON->Audit);
  EXPECT_EQ(add->StatusCode, 202);
  EXPECT_EQ(add->JSON->Audit->Acknowledged, "bmeier,bob@partner.example");
  EXPECT_EQ(add->JSON->Audit->Failed, "jdoe (already a member)");
  EXPECT_EQ(add->JSON->Audit->Undetectable, "ghost");
  const std::string dn = "CN=morna-dbl-1," + lists;
  auto now = members(dn);
  EXPECT_EQ(now.size(), 5u);
  // The outside address becomes a member through an entry under Contacts, not under People.
  EXPECT_NE(std::find(now.begin(), now.end(),
                      "cn=bob@partner.example,ou=contacts,ou=morna,dc=ad,dc=kel,dc=example"),
            now.end());

  auto del =
      ModifyPutMembers1(*c, "morna-dbl-1", "del", std::vector<std::string>{"bmeier", "cwong"});
  ASSERT_TRUE(del && del->JSON && del->JSON->Audit);
  EXPECT_EQ(del->JSON->Audit->Acknowledged, "bmeier");
  EXPECT_EQ(del->JSON->Audit->Failed, "cwong (not a member)");
  EXPECT_EQ(entry(dn).values("member").size(), 4u);

  // An absent list of names and an empty one must both count as a change of nothing, not as a bad
  // request.
  for (auto names : {std::optional<std::vector<std::string>>(),
                     std::optional<std::vector<std::string>>(std::vector<std::string>{})}) {
    auto none = ModifyPutMembers1(*c, "morna-dbl-1", "add", names);
    ASSERT_TRUE(none && none->JSON && none->JSON->Audit);
    EXPECT_EQ(none->StatusCode, 202);
    EXPECT_EQ(none->JSON->Audit->Acknowledged, "");
  }
  EXPECT_EQ(ModifyPutMembers1(*c, "morna-dbl-1", "add_forgiving", std::nullopt)->StatusCode, 400);
}

// Takes one persona from its creation through a service grant and a mailbox to its deletion. The
// steps build on each other: the 404 from ReadMailbox1, for one, holds only until the mailbox is
// created.
TEST_F(IamServiceTest, PersonasServicesAndMailboxesAreAccountEntries) {
  auto c = client();
  auto person = Read(*c, "jdoe");
  ASSERT_TRUE(person && person->JSON && person->JSON->Services);
  EXPECT_EQ(person->JSON->Services->front().Name, "Mailbox");

  PersonaNew persona{
      .InitPasswd = "Init-Secret-1", .Memo = "club mailbox", .Username = "abc-chess"};
  ASSERT_EQ(CreateUser1(*c, "jdoe", persona)->StatusCode, 200);
  EXPECT_EQ(CreateUser1(*c, "jdoe", persona)->StatusCode, 409);
  EXPECT_EQ(CreateUser1(*c, "nobody", {.Username = "x-y"})->StatusCode, 404);
  const std::string dn = "CN=abc-chess," + people;
  DirEntry created = entry(dn);
  EXPECT_EQ(created.first("description"), "club mailbox");
  EXPECT_EQ(created.first("givenName"), "Jane");
  EXPECT_EQ(created.first("userPassword").find("Init-Secret-1"), std::string::npos);
  // The initial password is the persona's LDAP password, in the account directory.
  EXPECT_TRUE(tryBind(instance.uri, instance.caFile, "cn=abc-chess," + instance.accountsPeople(),
                      "Init-Secret-1"));
  // Two entries carry the same cn: the password opens the one under accountsPeople() and must not
  // open the one under People.
  EXPECT_FALSE(tryBind(instance.uri, instance.caFile, dn, "Init-Secret-1"));
  EXPECT_EQ(ReadMailbox1(*c, "abc-chess")->StatusCode, 404);

  ASSERT_EQ(GrantService1(*c, "abc-chess", "LDAP")->StatusCode, 200);
  EXPECT_EQ(Read(*c, "abc-chess")->JSON->Services->front().Name, "LDAP");
  Mailbox mailbox;
  mailbox.Mail = "chess@abc.morna.example";
  mailbox.DisplayName = "ABC Chess";
  mailbox.Quota = "200MB";
  mailbox.IsHidden = "True";
  ASSERT_EQ(CreateMailbox1(*c, "abc-chess", mailbox)->StatusCode, 200);
  EXPECT_EQ(CreateMailbox1(*c, "abc-chess", mailbox)->StatusCode, 409);
  DirEntry withMailbox = entry(dn);
  EXPECT_EQ(withMailbox.first("mail"), "chess@abc.morna.example");
  EXPECT_EQ(withMailbox.values("proxyAddresses"),
            std::vector<std::string>{"SMTP:chess@abc.morna.example"});
  // The stored figure is 80 percent of the quota sent: 200 x 1024 = 204800, and four fifths of
  // that is 163840. Reading the mailbox has to undo this to give 200MB again.
  EXPECT_EQ(withMailbox.first("mDBStorageQuota"), "163840");
  EXPECT_EQ(withMailbox.first("msExchHideFromAddressLists"), "TRUE");
  auto read = ReadMailbox1(*c, "abc-chess");
  ASSERT_TRUE(read && read->JSON);
  EXPECT_EQ(read->JSON->IsHidden, "TRUE");  // the form the tool reads back as hidden
  EXPECT_EQ(read->JSON->Quota, "200MB");

  UpdateMailbox update;
  update.Mail = "schach@abc.morna.example";
  update.Quota = "5GB";
  update.IsHidden = "False";
  auto modified = ModifyMailbox1(*c, "abc-chess", update);
  ASSERT_TRUE(modified && modified->JSON);
  // Upper-case "SMTP:" marks the primary address and lower-case "smtp:" a further one. The new
  // address becomes primary and the old one stays as an alias.
  EXPECT_EQ(
      modified->JSON->ProxyAddresses,
      (std::vector<std::string>{"SMTP:schach@abc.morna.example", "smtp:chess@abc.morna.example"}));
  // For 5GB the account is switched to the defaults instead of getting a figure of its own. The
  // earlier mDBStorageQuota has to go, or the entry would say both.
  EXPECT_EQ(entry(dn).first("mDBUseDefaults"), "TRUE");
  EXPECT_FALSE(entry(dn).has("mDBStorageQuota"));
  EXPECT_EQ(modified->JSON->IsHidden, "FALSE");
  EXPECT_EQ(ModifyMailbox1(*c, "abc-chess", {.Quota = "15GB"})->StatusCode, 400);

  // Puts the persona into a group first, so the delete has a membership to clean up: afterwards
  // morna-it is back to its two seeded members.
  ASSERT_EQ(UpdatePutGroupMembers2(*c, "morna-it", "add_forgiving", {"abc-chess"})->StatusCode,
            200);
  ASSERT_EQ(DeleteUser1(*c, "abc-chess")->StatusCode, 200);
  EXPECT_FALSE(exists(dn));
  EXPECT_EQ(Read2(*c, "morna-it")->JSON->Members, (std::vector<std::string>{"jdoe", "cwong"}));
  EXPECT_EQ(DeleteUser1(*c, "abc-chess")->StatusCode, 404);
}

// Each request of the tool's paths is kept as sent (refused ones too), the
// initial password of a persona masked.
TEST_F(IamServiceTest, KeepsEachRequestWithItsSecretsMasked) {
  auto c = client();
  ASSERT_EQ(UpdatePutGroupMembers2(*c, "morna-it", "add_forgiving", {"asmith"})->StatusCode, 200);
  ASSERT_EQ(
      CreateUser1(*c, "jdoe", {.InitPasswd = "Init-Secret-2", .Username = "abc-go"})->StatusCode,
      200);
  ASSERT_EQ(UpdateGroup1(*c, "morna-none", {.Description = "x"})->StatusCode, 404);
  auto requests = iam.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].operation, "UpdatePutGroupMembers2");
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/iam-ws-legacy/groupmgr/group/morna-it/members/add_forgiving");
  EXPECT_EQ(requests[0].body, json::array({"asmith"}));
  EXPECT_EQ(requests[1].operation, "CreateUser1");
  EXPECT_EQ(requests[1].body["username"], "abc-go");
  EXPECT_EQ(requests[1].body["init_passwd"], "***");
  EXPECT_EQ(requests[2].operation, "UpdateGroup1");
  EXPECT_EQ(requests[2].body["description"], "x");
}

// An empty string or null stays as it is, so the log still shows that no secret was given. A
// secret that is itself an object is replaced whole, since masking by key name inside it would
// leave {"a": 1} readable.
TEST(RequestLog, MasksEverySecretKeyAtAnyDepthAndKeepsTheRest) {
  struct Case {
    const char* name;
    // A braced list of pairs that each start with a string becomes a JSON object, so the row about
    // lists has to say json::array. A default json() is null.
    json in, out;
  } cases[] = {
      {"flat",
       {{"init_passwd", "p"}, {"username", "u"}},
       {{"init_passwd", "***"}, {"username", "u"}}},
      {"any case",
       {{"ldapPassword", "p"}, {"ClientSecret", "s"}, {"access_token", "t"}},
       {{"ldapPassword", "***"}, {"ClientSecret", "***"}, {"access_token", "***"}}},
      {"nested in lists", json::array({{{"x", {{"password", "p"}}}}}),
       json::array({{{"x", {{"password", "***"}}}}})},
      {"an empty secret stays empty",
       {{"password", ""}, {"secret", nullptr}},
       {{"password", ""}, {"secret", nullptr}}},
      {"a secret that is a record", {{"password", {{"a", 1}}}}, {{"password", "***"}}},
      {"no body", json(), json()},
  };
  for (const auto& c : cases) EXPECT_EQ(maskSecrets(c.in), c.out) << c.name;
}

TEST_F(IamServiceTest, GrantingTheMailboxServiceCreatesTheMailboxAndADisabledOneIsRefused) {
  auto c = client();
  ASSERT_EQ(CreateUser1(*c, "asmith", {.Memo = "m", .Username = "xyz-new"})->StatusCode, 200);
  ASSERT_EQ(GrantService1(*c, "xyz-new", "Mailbox")->StatusCode, 200);
  DirEntry e = entry("CN=xyz-new," + people);
  EXPECT_EQ(e.first("mail"), "xyz-new@kel.example");
  EXPECT_EQ(e.first("mDBUseDefaults"), "TRUE");
  EXPECT_EQ(ReadMailbox1(*c, "xyz-new")->StatusCode, 200);
  EXPECT_EQ(iam.calls()["GrantService1"], 1);

  // A service in state DISABLED refuses reading, changing and creating alike with 409, which sets
  // it apart from the 404 for an unknown account below.
  for (auto status : {ReadMailbox1(*c, "fdisabled")->StatusCode,
                      ModifyMailbox1(*c, "fdisabled", {.DisplayName = "x"})->StatusCode,
                      CreateMailbox1(*c, "fdisabled", {.Mail = "x@morna.example"})->StatusCode})
    EXPECT_EQ(status, 409);
  EXPECT_NE(ReadMailbox1(*c, "fdisabled")
                ->Body.find("Service 'Mailbox' is not enabled (state = DISABLED)"),
            std::string::npos);
  EXPECT_EQ(ReadMailbox1(*c, "nobody")->StatusCode, 404);
}

TEST_F(IamServiceTest, ScriptedAnswersForTests) {
  auto c = client();
  iam.script("Read2", {.status = 503, .body = "maintenance", .times = 1});
  EXPECT_EQ(Read2(*c, "morna-it")->StatusCode, 503);
  EXPECT_EQ(Read2(*c, "morna-it")->StatusCode, 200);

  // A web page sent with status 200: the client must hand back the response but leave JSON empty,
  // so that callers cannot take it for a created group.
  iam.script("Create1", {.status = 200, .body = "<html>portal</html>", .contentType = "text/html"});
  auto portal = Create1(*c, Group{.Name = "morna-new"});
  ASSERT_TRUE(portal);
  EXPECT_FALSE(portal->JSON);
  EXPECT_FALSE(exists("CN=morna-new," + custom));  // scripted: nothing changed
  iam.clearScripts();

  // The answer takes twice the stall limit but keeps moving (a piece every
  // 400 ms), with room for a busy machine.
  iam.script("Read1", {.delay = 4s, .trickleBody = true});
  auto doer = std::make_shared<CurlDoer>();
  doer->StallLimit = 2s;
  c->Doer = doer;
  auto slow = Read1(*c, "morna-dbl-42");
  ASSERT_TRUE(slow && slow->JSON) << (slow ? slow->Body : slow.error().message);
  EXPECT_EQ(slow->JSON->Mail, "events@morna.example");

  // Now nothing arrives for 3 s, which is longer than the 2 s stall limit, so the client gives up
  // and returns an error instead of a response.
  iam.script("Read1", {.delay = 3s});
  EXPECT_FALSE(Read1(*c, "morna-dbl-42"));
  EXPECT_EQ(iam.calls()["Read1"], 2);
}

// Every operation waits once before it answers, scripted ones too; a request
// that is not admitted is answered at once.
TEST_F(IamServiceTest, CallDelayPausesBeforeEveryOperation) {
  // The callback below fills this while the service handles requests, hence the mutex. Both are
  // captured by reference, so each request has to be finished before the test body ends.
  std::vector<std::chrono::milliseconds> pauses;
  std::mutex mutex;
  iam.callDelay().set(80ms, [&](std::chrono::milliseconds d) {
    std::lock_guard lock(mutex);
    pauses.push_back(d);
  });
  auto c = client();
  ASSERT_TRUE(Read1(*c, "morna-dbl-42"));
  iam.script("Read1", {.status = 500, .body = "scripted", .times = 1});
  ASSERT_TRUE(Read1(*c, "morna-dbl-42"));
  // This sign-in is refused and adds no pause: three requests, two entries.
  ASSERT_TRUE(Read1(*client("wrong"), "morna-dbl-42"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{80ms, 80ms}));
}

// The control paths reach the same scripts and counters as script() and calls() do in C++: a PUT
// here changes what Read answers, and a DELETE empties iam.calls(). They ask for the same sign-in
// as the operations.
TEST_F(IamServiceTest, ControlPathsScriptAndCountOverHttp) {
  auto c = client();
  HttpRequest put{
      "PUT", iam.origin() + "/_sandbox/scripts/Read", {}, R"({"status":500,"times":1})"};
  ASSERT_EQ(c->Send(put, "script")->StatusCode, 200);
  EXPECT_EQ(Read(*c, "jdoe")->StatusCode, 500);
  EXPECT_EQ(Read(*c, "jdoe")->StatusCode, 200);
  auto calls = c->Send({"GET", iam.origin() + "/_sandbox/calls", {}, ""}, "calls");
  ASSERT_TRUE(calls);
  EXPECT_EQ(json::parse(calls->Body)["Read"], 2);
  ASSERT_TRUE(c->Send({"DELETE", iam.origin() + "/_sandbox/calls", {}, ""}, "reset"));
  EXPECT_TRUE(iam.calls().empty());
  auto anonymous = client("wrong")->Send({"GET", iam.origin() + "/_sandbox/calls", {}, ""}, "x");
  EXPECT_EQ(anonymous->StatusCode, 401);
}

}  // namespace
}  // namespace ferroxsandbox
