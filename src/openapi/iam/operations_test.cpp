/*
 * Tests the IAM operations over real HTTPS against a scripted server on loopback, and the
 * conversions around them directly. A client test scripts a reply with answer(), calls an
 * operation, then compares the decoded result or error text and, through seen() or last(), the
 * request that arrived. The reply stays in force until another replaces it. The server's handler
 * runs apart from the test's thread, so the script, the record and the end signal share one mutex.
 * The tests at the end need no server: they check member changes, quota and visibility texts and
 * the JSON written for records.
 */
#include "openapi/iam/operations.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "openapi/iam/client.hpp"
#include "openapi/iam/conventions.hpp"
#include "openapi/iam/errors.hpp"
#include "testing/grpc_testing.hpp"
#include "testing/loopback_server.hpp"

namespace ferroxctl::iam {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

struct Seen {
  // A header the request lacked is recorded as "", which is how a missing Content-Type is checked.
  std::string method, target, body, contentType, accept, authorization;
};

// The order of the fields matters: tests write {status, contentType, body} by position, or name
// just the ones they change.
struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  // As the service answers: a read's record names what was read.
  std::string body =
      R"({"name":"g","listName":"l","groupType":"global","username":"u","mail":"a@morna.example"})";
  bool silent = false;   // send nothing until the test ends
  // 0 sends the body in one go with its length announced; above 0 it goes out chunked, without a
  // length, so the client has to count for itself.
  int pieces = 0;        // send the body in this many chunks
  bool endless = false;  // after the pieces, hold the body open until the test ends
};

// An HTTPS server on loopback with the sandbox certificate that answers every
// request with the scripted reply and records what it was sent, as the raw
// request target (before any decoding).
class ScriptedIam {
 public:
  void answer(Reply r) {
    std::lock_guard lock(mu_);
    reply_ = std::move(r);
  }
  // Returns a copy, since the handler may add to the record while the test looks at it.
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::string origin() const { return server_.origin(); }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    {
      // One lock covers recording the request and copying the reply. It must be released before
      // the wait below, because holdUntilTheEnd locks the same mutex, which is not recursive.
      std::lock_guard lock(mu_);
      seen_.push_back({req.method, req.target, req.body, req.get_header_value("Content-Type"),
                       req.get_header_value("Accept"), req.get_header_value("Authorization")});
      reply = reply_;
    }
    if (reply.silent) holdUntilTheEnd();
    res.status = reply.status;
    if (reply.pieces == 0) {
      res.set_content(reply.body, reply.contentType);
      return;
    }
    res.set_chunked_content_provider(reply.contentType,
                                     [this, reply](size_t offset, httplib::DataSink& sink) {
                                       // The + 1 rounds up, so a piece is never empty and the body
                                       // needs no more than the wanted number of pieces: 69 bytes
                                       // in 8 pieces give 69 / 8 + 1 = 9, that is seven chunks of
                                       // 9 and one of 6.
                                       size_t piece = reply.body.size() / reply.pieces + 1;
                                       // The provider is called again after each write, with the
                                       // offset moved on by what was written; reaching the body's
                                       // size means everything is out.
                                       if (offset >= reply.body.size()) {
                                         if (reply.endless) {
                                           holdUntilTheEnd();
                                           // Ends the answer without its closing chunk, so it
                                           // never counts as complete.
                                           return false;
                                         }
                                         // Writes the closing chunk; without it the client would
                                         // go on waiting for more.
                                         sink.done();
                                         return true;
                                       }
                                       std::string part = reply.body.substr(offset, piece);
                                       return sink.write(part.data(), part.size());
                                     });
  }
  // Waits for the test's end (an event, never a time): the client gives up first.
  void holdUntilTheEnd() {
    std::unique_lock lock(mu_);
    // The predicate covers a spurious wake-up and also a handler that arrives after the end was
    // signalled.
    ended_.wait(lock, [this] { return end_; });
  }

 public:
  // Runs before any member is destroyed, so a held handler is woken while the mutex and the
  // condition variable still exist.
  ~ScriptedIam() {
    {
      std::lock_guard lock(mu_);
      end_ = true;
    }
    ended_.notify_all();
  }

 private:
  // Declared ahead of server_ and so set up before the server starts.
  ferroxsandbox::SandboxContext ctx_ = ferroxtest::trustSandboxPki();
  std::mutex mu_;
  std::condition_variable ended_;
  bool end_ = false;
  Reply reply_;
  std::vector<Seen> seen_;
  // Must stay the last member: it is built after everything its handler uses and destroyed before
  // it.
  ferroxtest::LoopbackServer server_{
      [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); }};
};

// GoogleTest makes a new fixture for each test, so each starts with its own server, the default
// reply and an empty record.
class IamClientTest : public ::testing::Test {
 protected:
  // Without an origin the client talks to the fixture's server; the failure tests pass another
  // one.
  std::unique_ptr<Client> client(std::string origin = "") {
    if (origin.empty()) origin = server.origin();
    // The base URL is given without a closing slash; the client adds it, as a later test checks on
    // Server.
    auto c = NewClient(origin, {WithBaseURL(origin + "/iam-ws-legacy"),
                                WithRequestEditorFn(acceptJsonWithBasicAuth("iam-user", "pw:1"))});
    EXPECT_TRUE(c);
    return std::move(*c);
  }
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that has
  // one. With nothing recorded it gives an empty Seen instead of calling back() on an empty
  // vector.
  Seen last() {
    auto all = server.seen();
    EXPECT_FALSE(all.empty());
    return all.empty() ? Seen{} : all.back();
  }

  ScriptedIam server;
};

constexpr const char* kBasic = "Basic aWFtLXVzZXI6cHc6MQ==";  // iam-user:pw:1

TEST_F(IamClientTest, EveryOperationSendsItsMethodPathAndBody) {
  auto c = client();
  Group group;
  group.Name = "morna-board";
  group.Description = "Board";
  group.Type = "Custom";
  PersonaNew persona{.Enabled = std::nullopt, .InitPasswd = "pw", .Memo = "m", .Username = "p-1"};
  Mailbox mailbox;
  mailbox.Mail = "a@morna.example";
  mailbox.Quota = "1GB";
  UpdateMailbox update;
  update.DisplayName = "A";
  struct Case {
    // The operations return different answer types, so each call is reduced to whether there was
    // an answer at all.
    std::function<bool()> call;
    std::string method, target;
    std::string body;  // JSON, or "" for none
  };
  const std::string base = "/iam-ws-legacy/";
  // The expected bodies also fix which keys are always written: the group carries "admingroup" and
  // a null "targets" although the test sets neither, while the persona's absent "enabled" is left
  // out. The three ModifyPutMembers1 cases tell a filled, an empty and an absent list apart.
  std::vector<Case> cases = {
      {[&] { return Create1(*c, group).has_value(); }, "POST", base + "groupmgr/group",
       R"({"admingroup":"","description":"Board","name":"morna-board","targets":null,"type":"Custom"})"},
      {[&] { return Read2(*c, "morna-board").has_value(); }, "GET",
       base + "groupmgr/group/morna-board", ""},
      {[&] { return UpdateGroup1(*c, "morna-board", {.Description = "New"}).has_value(); }, "PUT",
       base + "groupmgr/group/morna-board", R"({"description":"New"})"},
      {[&] {
         return UpdatePutGroupMembers2(*c, "g", "add_forgiving", {"a", "b"}).has_value();
       },
       "PUT", base + "groupmgr/group/g/members/add_forgiving", R"(["a","b"])"},
      {[&] { return Read1(*c, "morna-dbl-1").has_value(); }, "GET",
       base + "mailinglists/morna-dbl-1", ""},
      {[&] { return ModifyPutMembers1(*c, "l", "add", std::vector<std::string>{"x"}).has_value(); },
       "PUT", base + "mailinglists/l/members/add", R"(["x"])"},
      {[&] { return ModifyPutMembers1(*c, "l", "del", std::vector<std::string>{}).has_value(); },
       "PUT", base + "mailinglists/l/members/del", "[]"},
      {[&] { return ModifyPutMembers1(*c, "l", "del", std::nullopt).has_value(); }, "PUT",
       base + "mailinglists/l/members/del", "null"},
      {[&] { return Read(*c, "jdoe").has_value(); }, "GET", base + "usermgr/user/jdoe", ""},
      {[&] { return GrantService1(*c, "jdoe", "LDAP").has_value(); }, "POST",
       base + "usermgr/user/jdoe/service/LDAP", ""},
      {[&] { return CreateUser1(*c, "jdoe", persona).has_value(); }, "POST",
       base + "usermgr/person/jdoe", R"({"init_passwd":"pw","memo":"m","username":"p-1"})"},
      {[&] { return DeleteUser1(*c, "p-1").has_value(); }, "DELETE", base + "usermgr/person/p-1",
       ""},
      {[&] { return ReadMailbox1(*c, "jdoe").has_value(); }, "GET",
       base + "usermgr/user/jdoe/service/Mailbox", ""},
      {[&] { return CreateMailbox1(*c, "jdoe", mailbox).has_value(); }, "POST",
       base + "usermgr/user/jdoe/service/Mailbox", R"({"mail":"a@morna.example","quota":"1GB"})"},
      {[&] { return ModifyMailbox1(*c, "jdoe", update).has_value(); }, "PUT",
       base + "usermgr/user/jdoe/service/Mailbox", R"({"displayName":"A"})"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.method + " " + k.target);
    // The default reply has status 200, which is not the success status of ModifyPutMembers1. Its
    // cases pass all the same, since any status is an answer; decoding is left to the next test.
    ASSERT_TRUE(k.call());
    Seen s = last();
    EXPECT_EQ(s.method, k.method);
    EXPECT_EQ(s.target, k.target);
    EXPECT_EQ(s.authorization, kBasic);
    EXPECT_EQ(s.accept, "application/json");
    if (k.body.empty()) {
      EXPECT_EQ(s.body, "");
      EXPECT_EQ(s.contentType, "");
    } else {
      // Compares parsed JSON, so neither key order nor spacing matters.
      EXPECT_EQ(json::parse(s.body), json::parse(k.body)) << s.body;
      EXPECT_EQ(s.contentType, "application/json");
    }
  }
  // Shows that each operation sent exactly one request, with no retry or extra read.
  EXPECT_EQ(server.seen().size(), cases.size());
}

TEST_F(IamClientTest, AnswersAreDecodedOnlyWithTheSuccessStatusAndAJsonContentType) {
  auto c = client();
  const std::string group = R"({"name":"g","description":"d","members":["a"],"gidNumber":"7"})";
  // The charset suffix checks that the content type is searched for "json" and not compared as a
  // whole.
  server.answer({200, "application/json; charset=utf-8", group});
  auto ok = Read2(*c, "g");
  ASSERT_TRUE(ok && ok->JSON);
  EXPECT_EQ(ok->JSON->Name, "g");
  EXPECT_EQ(ok->JSON->Members, std::vector<std::string>{"a"});
  EXPECT_EQ(ok->JSON->GidNumber, "7");

  server.answer({200, "text/html", group});  // a portal page, not the service
  auto html = Read2(*c, "g");
  ASSERT_TRUE(html);
  // The body would decode as a group; only the content type keeps it from being read.
  EXPECT_FALSE(html->JSON);
  EXPECT_EQ(html->Body, group);

  server.answer({201, "application/json", group});  // not the specified status
  auto created = Create1(*c, Group{.Name = "g"});
  ASSERT_TRUE(created);
  EXPECT_EQ(created->StatusCode, 201);
  EXPECT_FALSE(created->JSON);
  // The text uses the name passed to IamError, not the operation name Create1, and takes status
  // and body from the undecoded answer.
  EXPECT_EQ(
      IamError("Create Group", created->StatusCode, created->Body).message,
      "Iam method Create Group return error with status code 201 and message " + group + "\n");

  server.answer({404, "text/plain", "no such group"});
  auto missing = Read2(*c, "g");
  // A 404 is a result and not an error, so callers can tell "no such group" from a failed request.
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->StatusCode, 404);
  EXPECT_EQ(missing->Body, "no such group");

  // The list change succeeds with 202, so only then is its audit trail read.
  server.answer({202, "application/json", R"({"audit_trail":{"acknowledged":"a, b"}})"});
  auto change = ModifyPutMembers1(*c, "l", "add", std::vector<std::string>{"a"});
  ASSERT_TRUE(change && change->JSON && change->JSON->Audit);
  EXPECT_EQ(change->JSON->Audit->Acknowledged, "a, b");
}

TEST_F(IamClientTest, MissingKeysReadAsEmptyButUndecodableJsonIsAnError) {
  auto c = client();
  // Holds just the two keys Read1 insists on, so that all others can be seen to read as absent.
  server.answer({200, "application/json", R"({"listName":"l","groupType":"global"})"});
  auto bare = Read1(*c, "l");
  ASSERT_TRUE(bare && bare->JSON) << (bare ? "" : bare.error().message);
  EXPECT_FALSE(bare->JSON->Members);
  EXPECT_FALSE(bare->JSON->ProxyAddresses);
  EXPECT_FALSE(bare->JSON->Mail);
  // JSON null for an optional list reads the same as a missing key.
  server.answer({200, "application/json", R"({"name":"g","members":null})"});
  auto nulls = Read2(*c, "g");
  ASSERT_TRUE(nulls && nulls->JSON);
  EXPECT_FALSE(nulls->JSON->Members);

  struct Case {
    std::string body, message;
  };
  // Broken JSON is quoted in the message, while a wrong type is named by its key, with list
  // positions counted from 0. The bodies with a bad "members" lack "name" as well, yet the type is
  // what gets reported: types are checked before missing keys.
  for (const auto& k : std::vector<Case>{
           {"{\"name\": \"g\"",
            "Iam request Read2: the answer is not valid JSON: {\"name\": \"g\""},
           {"[1]",
            "Iam request Read2: the answer is not a Group record: the body is not an object"},
           {R"({"members":"a"})",
            "Iam request Read2: the answer is not a Group record: members is not a list"},
           {R"({"members":["a",2]})",
            "Iam request Read2: the answer is not a Group record: members[1] is not text"},
       }) {
    server.answer({200, "application/json", k.body});
    auto r = Read2(*c, "g");
    ASSERT_FALSE(r) << k.body;
    EXPECT_EQ(r.error().message, k.message);
  }
  // The path in the message leads through the nesting: the second service is services[1], and its
  // name is a number.
  server.answer({200, "application/json", R"({"services":[{"name":"LDAP"},{"name":3}]})"});
  auto user = Read(*c, "u");
  ASSERT_FALSE(user);
  EXPECT_EQ(user.error().message,
            "Iam request Read: the answer is not a UserAccount record: services[1].name is not "
            "text");
}

// A read whose record the tool acts on must name it: an answer without the
// key (or with null or nothing in it) is refused instead of being taken as
// empty. The other keys may be left out.
TEST_F(IamClientTest, ReadsRefuseAnAnswerWithoutTheKeyTheToolActsOn) {
  auto c = client();
  struct Case {
    // Serves the trace only; the read itself is chosen by the function below.
    const char* operation;
    std::function<Result<bool>()> read;
    std::string body, message;
  };
  // Brings answers of different record types to one type: an error is passed on, and otherwise the
  // value says whether a record was decoded.
  auto decoded = [](const auto& answer) -> Result<bool> {
    if (!answer) return std::unexpected(answer.error());
    return answer->JSON.has_value();
  };
  auto read2 = [&] { return decoded(Read2(*c, "g")); };
  auto read1 = [&] { return decoded(Read1(*c, "l")); };
  auto read = [&] { return decoded(Read(*c, "u")); };
  auto readMailbox1 = [&] { return decoded(ReadMailbox1(*c, "u")); };
  const std::string noGroup = "Iam request Read2: the answer is not a Group record: ";
  const std::string noList = "Iam request Read1: the answer is not a MailingList record: ";
  const std::string noUser = "Iam request Read: the answer is not a UserAccount record: ";
  const std::string noMailbox = "Iam request ReadMailbox1: the answer is not a Mailbox record: ";
  // An empty message marks an answer that must be accepted. The accepted ones hold nothing but the
  // required keys, which shows that the rest may be missing, a list's "mail" included.
  const Case cases[] = {
      {"Read2", read2, "{}", noGroup + "\"name\" is missing"},
      {"Read2", read2, R"({"name":null,"members":["a"]})", noGroup + "\"name\" is missing"},
      {"Read2", read2, R"({"name":""})", noGroup + "\"name\" is empty"},
      {"Read2", read2, R"({"name":"g"})", ""},
      {"Read1", read1, R"({"groupType":"global"})", noList + "\"listName\" is missing"},
      {"Read1", read1, R"({"listName":"l","mail":"l@x"})", noList + "\"groupType\" is missing"},
      {"Read1", read1, R"({"listName":"l","groupType":""})", noList + "\"groupType\" is empty"},
      {"Read1", read1, R"({"listName":"l","groupType":"universal"})", ""},
      {"Read", read, R"({"services":[]})", noUser + "\"username\" is missing"},
      {"Read", read, R"({"username":"u"})", ""},
      {"ReadMailbox1", readMailbox1, R"({"displayName":"A"})", noMailbox + "\"mail\" is missing"},
      {"ReadMailbox1", readMailbox1, R"({"mail":""})", noMailbox + "\"mail\" is empty"},
      {"ReadMailbox1", readMailbox1, R"({"mail":"a@morna.example"})", ""},
      // A wrong type is named before anything is missing.
      {"ReadMailbox1", readMailbox1, R"({"quota":1})", noMailbox + "quota is not text"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.operation) + " " + k.body);
    server.answer({200, "application/json", k.body});
    auto r = k.read();
    if (k.message.empty()) {
      ASSERT_TRUE(r) << r.error().message;
      // Without this an answer that came back undecoded would pass as accepted.
      EXPECT_TRUE(*r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, k.message);
    }
  }
  // The answers of changes stay lenient: the change is made when they come.
  server.answer({200, "application/json", "{}"});
  // ReadMailbox1 refuses the same {} for its missing "mail"; here it decodes to a mailbox with
  // nothing in it.
  auto modified = ModifyMailbox1(*c, "u", UpdateMailbox{.DisplayName = "A"});
  ASSERT_TRUE(modified && modified->JSON) << (modified ? "" : modified.error().message);
}

TEST_F(IamClientTest, PathParametersStayOneSegment) {
  auto c = client();
  struct Case {
    std::string name, segment;
  };
  // The percent sign is itself escaped, so "50% off" becomes "50%25%20off" and decodes back to the
  // same name. Escaping works on bytes: the "ü" is two bytes in UTF-8 and gives %C3%BC. Dots are
  // escaped only where the name is nothing but dots.
  for (const auto& k : std::vector<Case>{{"a/b", "a%2Fb"},
                                         {"x?y=1#z", "x%3Fy%3D1%23z"},
                                         {"..", "%2E%2E"},
                                         {".", "%2E"},
                                         {"50% off", "50%25%20off"},
                                         {"a.b-c_d~e", "a.b-c_d~e"},
                                         {"jürg", "j%C3%BCrg"}}) {
    ASSERT_TRUE(Read(*c, k.name));
    EXPECT_EQ(last().target, "/iam-ws-legacy/usermgr/user/" + k.segment) << k.name;
  }
  // The action is escaped like the name, so a slash in either adds no segment.
  ASSERT_TRUE(UpdatePutGroupMembers2(*c, "g/h", "del/x", {"a"}));
  EXPECT_EQ(last().target, "/iam-ws-legacy/groupmgr/group/g%2Fh/members/del%2Fx");

  // Counted before the call, so that the comparison at the end proves no request went out for the
  // empty name.
  size_t before = server.seen().size();
  auto empty = Read2(*c, "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "Iam request Read2: a path parameter is empty");
  EXPECT_EQ(server.seen().size(), before);
}

TEST_F(IamClientTest, AnAcceptHeaderGivenIsKeptAndBasicAuthorizationAlwaysSet) {
  auto c = client();
  // Goes through Client::Send directly, because the operations offer no way to set headers of
  // their own.
  HttpRequest request{"GET", c->Server + "groupmgr/group/g", {}, ""};
  request.headers.Set("Accept", "text/plain");
  // Must be replaced by the client's own credentials, whereas the Accept header above must
  // survive.
  request.headers.Set("Authorization", "Bearer not-this");
  ASSERT_TRUE(c->Send(request, "Read2"));
  EXPECT_EQ(last().accept, "text/plain");
  EXPECT_EQ(last().authorization, kBasic);
  EXPECT_EQ(c->Server, server.origin() + "/iam-ws-legacy/");
}

TEST_F(IamClientTest, APersonasPasswordNeverComesBackInTheAnswerText) {
  auto c = client();
  // The quote and the backslash make the two forms differ: inside JSON the password reads
  // Tr0ub\"4dor\\&3, so masking the raw text alone would leave the echoed request readable.
  const std::string password = R"(Tr0ub"4dor\&3)";
  PersonaNew persona{.InitPasswd = password, .Memo = "m", .Username = "p-1"};
  // A service that echoes the rejected request, both raw and JSON-escaped.
  server.answer(
      {400, "text/plain", "rejected " + password + " in " + toJson(persona).dump() + " (weak)"});
  auto r = CreateUser1(*c, "jdoe", persona);
  ASSERT_TRUE(r);
  // Looks for the parts on either side of the quote, so a mask that covers only half of the
  // password fails too.
  EXPECT_EQ(r->Body.find("Tr0ub"), std::string::npos) << r->Body;
  EXPECT_EQ(r->Body.find("4dor"), std::string::npos) << r->Body;
  // The text around the password must survive, or the service's reason for the refusal would be
  // lost to the user.
  EXPECT_NE(r->Body.find("rejected ******** in"), std::string::npos) << r->Body;
  EXPECT_NE(r->Body.find("(weak)"), std::string::npos);
}

TEST_F(IamClientTest, TransportFailuresNameTheOperationAndASilentPeerIsAbandoned) {
  // Relies on nothing listening on port 1, so the connection itself fails and no answer exists.
  auto refused = client("https://127.0.0.1:1");
  auto r = Read2(*refused, "g");
  ASSERT_FALSE(r);
  // Only the start is compared, since the reason after it comes from the transport.
  EXPECT_TRUE(r.error().message.starts_with(
      "Iam request Read2 GET \"https://127.0.0.1:1/iam-ws-legacy/groupmgr/group/g\" failed: "))
      << r.error().message;

  auto c = client();
  std::string body = R"({"name":"g","description":")" + std::string(40, 'x') + R"("})";
  // A body that arrives in chunks has to be put together before it is parsed.
  server.answer({.body = body, .pieces = 8});
  auto pieces = Read2(*c, "g");
  ASSERT_TRUE(pieces) << pieces.error().message;
  ASSERT_TRUE(pieces->JSON);
  EXPECT_EQ(pieces->JSON->Name, "g");

  // A peer that says nothing is left once the stall limit has passed; the
  // answer in pieces above has the default limit, which no load reaches.
  auto doer = std::make_shared<CurlDoer>();
  // The silent handler waits for the fixture's end, so this limit is what ends the call; one
  // second keeps the test short.
  doer->StallLimit = 1s;
  c->Doer = doer;
  server.answer({.silent = true});
  auto silent = Read2(*c, "g");
  ASSERT_FALSE(silent);
  EXPECT_TRUE(silent.error().message.starts_with("Iam request Read2 GET"))
      << silent.error().message;
}

TEST_F(IamClientTest, AnAnswerBeyondItsSizeOrTimeLimitIsRefusedNamingTheLimit) {
  auto c = client();
  auto doer = std::make_shared<CurlDoer>();
  // The frame around the x's is 29 bytes, so the 1000 x's below make 1029, just over the limit,
  // and the 900 at the end make 929, just under it.
  doer->MaxBody = 1000;
  c->Doer = doer;
  const std::string over = R"({"name":"g","description":")" + std::string(1000, 'x') + R"("})";
  const std::string failed =
      "Iam request Read2 GET \"" + server.origin() + "/iam-ws-legacy/groupmgr/group/g\" failed: ";
  // Only the body that never ends meets its deadline: the others get one that
  // a busy machine cannot reach, so their outcome never depends on speed.
  const struct {
    std::string name;
    Reply reply;
    std::string message;
    std::chrono::milliseconds deadline;
  } cases[] = {
      {"announced length",
       {.body = over},
       failed + "the answer of the IAM web service is longer than its limit of 1000 bytes",
       5min},
      {"chunked, no length",
       {.body = over, .pieces = 10},
       failed + "the answer of the IAM web service is longer than its limit of 1000 bytes",
       5min},
      {"a body that never ends",
       {.body = R"({"name":)", .pieces = 1, .endless = true},
       failed + "no whole answer from the IAM web service within its limit of 1000 ms",
       1s},
  };
  for (const auto& k : cases) {
    // The client shares this object, so a change here applies to its next request.
    doer->Deadline = k.deadline;  // the stall limit (minutes) is far off
    server.answer(k.reply);
    auto r = Read2(*c, "g");
    ASSERT_FALSE(r) << k.name;
    EXPECT_EQ(r.error().message, k.message) << k.name;
  }
  // Needed because the last case left a deadline of one second behind.
  doer->Deadline = 5min;
  server.answer({.body = R"({"name":"g","description":")" + std::string(900, 'x') + R"("})"});
  EXPECT_TRUE(Read2(*c, "g")) << "an answer within the limits is taken";
}

TEST(IamClient, RefusesAPlainHttpServerSinceEveryRequestCarriesThePassword) {
  // No server is needed: the scheme is refused while the client is being built.
  auto c = NewClient("http://127.0.0.1:1", {WithBaseURL("http://127.0.0.1:1/iam-ws-legacy")});
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message,
            "IAM base URL http://127.0.0.1:1/iam-ws-legacy is not an https URL: every request "
            "carries the IAM password");
  // Nor does a client built otherwise speak plain HTTP.
  Client plain;
  // Setting Server by hand goes round the check in NewClient, so the refusal has to come when the
  // request is sent.
  plain.Server = "http://127.0.0.1:1/";
  auto r = Read2(plain, "g");
  ASSERT_FALSE(r);
  // Looks for a part of the text only, since the message also names the operation and the URL.
  EXPECT_NE(r.error().message.find("Protocol \"http\" not supported"), std::string::npos)
      << r.error().message;
}

TEST_F(IamClientTest, APeerSignedByAnUntrustedRootNeverSeesTheRequest) {
  // Atomic because the handler counts on a server thread while the test reads the value.
  std::atomic<int> reached{0};
  ferroxtest::LoopbackServer foreign(
      [&](const httplib::Request&, httplib::Response&) { ++reached; },
      ferroxtest::LoopbackServer::Scheme::HttpsOtherCa);
  // Two rounds alternate refused and trusted servers, each with a new client, so that an outcome
  // carried over from one connection to the next would show.
  for (int i = 0; i < 2; ++i) {
    auto refused = Read2(*client(foreign.origin()), "g");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("SSL certificate problem"), std::string::npos)
        << refused.error().message;
    // The sandbox root read for the refusal serves the trusted server too.
    EXPECT_TRUE(Read2(*client(), "g"));
  }
  // The certificate is rejected during the handshake, before the request and its password are
  // written.
  EXPECT_EQ(reached, 0);
  // One trusted read per round; the refused ones went to the other server.
  EXPECT_EQ(server.seen().size(), 2u);
}

TEST(IamMemberChange, AnswerChecks) {
  // Builds the answer by hand, without a request. An absent text leaves the whole audit trail
  // absent, not just its "acknowledged".
  auto answer = [](long status, std::optional<std::string> acknowledged) {
    Answer<MailingListMemberChange> a;
    a.StatusCode = status;
    a.JSON = MailingListMemberChange{};
    if (acknowledged) a.JSON->Audit = AuditTrail{.Acknowledged = acknowledged};
    return a;
  };
  struct Case {
    Answer<MailingListMemberChange> answer;
    std::vector<std::string> names;
    std::string error;  // "" for success
  };
  for (const auto& k : std::vector<Case>{
           {answer(202, "added jdoe, asmith"), {"jdoe", "asmith"}, ""},
           {answer(202, "added jdoe"),
            {"jdoe", "asmith"},
            "asmith could not perform action add on asmith to mailing list morna-dbl-1"},
           {answer(202, std::nullopt),
            {"jdoe"},
            "jdoe could not perform action add on jdoe to mailing list morna-dbl-1"},
           {answer(202, std::nullopt), {}, ""},
           {answer(202, "added abc-jdoe, jdoe2"),
            {"jdoe"},
            "jdoe could not perform action add on jdoe to mailing list morna-dbl-1"},
           {answer(202, "User jdoe."), {"jdoe"}, ""},
           {answer(202, "[\"a.b@x.example\"]"),
            {"a.b@x.example", "b@x.example"},
            "b@x.example could not perform action add on b@x.example to mailing list morna-dbl-1"},
           {answer(200, "jdoe"), {"jdoe"}, "Http error occurred with status code 200\n"},
           {answer(500, std::nullopt), {}, "Http error occurred with status code 500\n"},
       }) {
    auto r = CheckMemberChange(k.answer, k.names, "add", "morna-dbl-1");
    EXPECT_EQ(r ? "" : r.error().message, k.error);
  }
  EXPECT_EQ(MailboxUpdateError(409, "busy").message,
            "Iam request failed with status 409 and message busy\n");
}

TEST(IamConventions, QuotaAndVisibilityTexts) {
  using entity::QuotaSetting;
  using entity::VisibilityStatus;
  struct Case {
    QuotaSetting setting;
    std::optional<std::string> written;
  };
  // "No change" is written as 5GB, the same text as QUOTA_5_GB, while the 500 MB and 15 GB
  // settings have no text and give nothing.
  for (const auto& k : std::vector<Case>{{QuotaSetting::QUOTA_200_MB, "200MB"},
                                         {QuotaSetting::QUOTA_1_GB, "1GB"},
                                         {QuotaSetting::QUOTA_10_GB, "10GB"},
                                         {QuotaSetting::QUOTA_5_GB, "5GB"},
                                         {QuotaSetting::NO_CHANGE_TO_QUOTA, "5GB"},
                                         {QuotaSetting::QUOTA_500_MB, std::nullopt},
                                         {QuotaSetting::QUOTA_15_GB, std::nullopt}}) {
    EXPECT_EQ(QuotaText(k.setting), k.written) << static_cast<int>(k.setting);
  }
  EXPECT_EQ(QuotaFromText("200MB"), QuotaSetting::QUOTA_200_MB);
  EXPECT_EQ(QuotaFromText("1GB"), QuotaSetting::QUOTA_1_GB);
  EXPECT_EQ(QuotaFromText("10GB"), QuotaSetting::QUOTA_10_GB);
  // Reading is exact about case and falls back to 5 GB for what it does not know, an absent quota
  // included, so "1gb" and "15GB" both end there.
  for (auto other : {std::optional<std::string>("5GB"), std::optional<std::string>("1gb"),
                     std::optional<std::string>("15GB"), std::optional<std::string>()})
    EXPECT_EQ(QuotaFromText(other), QuotaSetting::QUOTA_5_GB);

  // Only HIDDEN gives "True"; "no change" is written like VISIBLE.
  EXPECT_EQ(IsHiddenText(VisibilityStatus::HIDDEN), "True");
  EXPECT_EQ(IsHiddenText(VisibilityStatus::VISIBLE), "False");
  EXPECT_EQ(IsHiddenText(VisibilityStatus::NO_CHANGE_TO_VISIBILITY), "False");
  // Reading accepts the upper-case spelling and takes the others tried here as visible, including
  // the "True" written above, so the two functions are not inverses.
  EXPECT_EQ(VisibilityFromIsHidden("TRUE"), VisibilityStatus::HIDDEN);
  for (auto other : {std::optional<std::string>("True"), std::optional<std::string>("true"),
                     std::optional<std::string>("FALSE"), std::optional<std::string>()})
    EXPECT_EQ(VisibilityFromIsHidden(other), VisibilityStatus::VISIBLE);
}

TEST(IamRecords, OptionalKeysAreLeftOutAndTheOthersAlwaysWritten) {
  // The exact text can be compared because the JSON library keeps object keys in alphabetical
  // order.
  EXPECT_EQ(toJson(Group{}).dump(),
            R"({"admingroup":"","description":"","name":"","targets":null})");
  Group withTargets;
  // An empty list is a value and is written as [], unlike absent targets, which become null.
  withTargets.Targets = std::vector<std::string>{};
  EXPECT_EQ(toJson(withTargets)["targets"], json::array());
  EXPECT_EQ(toJson(PersonaNew{}).dump(), R"({"memo":"","username":""})");
  EXPECT_EQ(toJson(UpdateMailbox{}).dump(), "{}");
  // An empty string held by the optional is written too; only an optional without a value leaves
  // its key out.
  EXPECT_EQ(toJson(GroupUpdate{.Description = ""}).dump(), R"({"description":""})");
  UserAccount u;
  u.Services = std::vector<Service>{{.AssignedBy = "iam", .Name = "Mailbox"}};
  u.InitPasswordSet = true;
  // Encodes and decodes again, so a key spelled differently in the two directions would lose its
  // value here.
  auto back = userAccountFromJson(toJson(u));
  ASSERT_TRUE(back && back->Services);
  EXPECT_EQ((*back->Services)[0].AssignedBy, "iam");
  EXPECT_EQ(back->InitPasswordSet, true);
  // Pins the spelling with a space and a capital letter, which the round trip alone would not
  // notice if both directions changed together.
  EXPECT_EQ(toJson(u)["services"][0]["Assigned by"], "iam");
}

}  // namespace
}  // namespace ferroxctl::iam
