/*
 * Exercises the directory connection against running slapd servers: trust in the server's
 * certificate, the bind, paged searches, limits, deadlines and the sharing of binds, and finally
 * the escaping of values. The settings name the server, the containers and the root certificate;
 * getAdConnection reads them and returns a handle to search with, so they must be set first. Tests
 * that change limits build the same connection from an endpoint and a trusted set instead.
 * Settings and environment variables belong to the whole process and are put back after use. Tests
 * that stop the server, count its log lines or need special limits start a private one.
 */
#include "manager/directory.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "manager/ldap_escape.hpp"
#include "testing/directory_sandbox.hpp"
#include "testing/loopback_port.hpp"

namespace ferroxctl {
namespace {

using ferroxtest::PrivateSlapd;
using ferroxtest::sharedSlapd;

// Every test starts from the sandbox's settings and leaves the built-in ones behind. SSL_CERT_FILE
// is cleared here as well, because a test that sets it may end early at a failed assertion.
class SandboxDirectory : public ::testing::Test {
 protected:
  void SetUp() override { setSettings(ferroxtest::sandboxSettings()); }
  void TearDown() override {
    setSettings(Settings::builtIn());
    unsetenv("SSL_CERT_FILE");
  }
  std::string pki(const std::string& file) const {
    return ferroxtest::requiredEnv("FERROXCTL_SANDBOX_STATE") + "/pki/" + file;
  }
  // Replaces only the root certificate in the settings now in force. A later setSettings would
  // undo it, so a test that also changes the server has to do that first.
  void trustRoot(const std::string& file) {
    Settings s = settings();
    s.kelRootCertificateFile = file;
    setSettings(s);
  }
};

TEST_F(SandboxDirectory, BindsAndReturnsEntriesWithAttributeNamesAsTheSchemaWritesThem) {
  auto slapd = sharedSlapd();
  auto conn = getAdConnection(slapd.adUsername, slapd.adPassword);
  ASSERT_TRUE(conn) << conn.error().message;

  // The request is given in the order base, scope, filter and attributes. OneLevel looks at the
  // entries directly below the container, not at the container itself or anything deeper.
  auto entries = (*conn)->Search({settings().adListsContainer,
                                  LdapScope::OneLevel,
                                  "(&(objectClass=group)(cn=morna-dbl-1))",
                                  {"cn", "proxyAddresses", "msExchHideFromAddressLists"}});

  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 1u);
  const LdapEntry& e = entries->front();
  EXPECT_EQ(e.GetAttributeValue("cn"), "morna-dbl-1");
  EXPECT_EQ(e.GetAttributeValue("CN"), "") << "attribute names are matched exactly";
  // At this level the values come back untouched, with their prefixes and in this order. Picking
  // the primary address and the aliases out of them is left to the managers.
  EXPECT_EQ(e.GetAttributeValues("proxyAddresses"),
            (std::vector<std::string>{"SMTP:board@morna.example", "smtp:vorstand@morna.example",
                                      "smtp:morna-dbl-1@kel.example",
                                      "X500:/o=KEL/ou=Exchange/cn=Recipients/cn=morna-dbl-1"}));
  EXPECT_EQ(e.GetAttributeValue("msExchHideFromAddressLists"), "") << "not requested, not read";
}

TEST_F(SandboxDirectory, InstitutionRootIsTrustedWithoutThePlatformStore) {
  // Points OpenSSL's default certificate file at a path that does not exist, so no platform
  // certificate can help. It has to happen before the trusted set is built.
  setenv("SSL_CERT_FILE", "/nonexistent/ca-bundle.crt", 1);
  auto slapd = sharedSlapd();

  auto set = rootCAsWithKELCert();
  ASSERT_TRUE(set) << set.error().message;
  // Exactly one certificate, the institution's root; the connection below then shows that this one
  // is enough.
  EXPECT_EQ(set->count, 1);
  auto conn = getAdConnection(slapd.adUsername, slapd.adPassword);
  EXPECT_TRUE(conn) << conn.error().message;
}

// The trusted set reaches the TLS library without a file: a run works where
// it may write no temporary file, and a killed one leaves none behind.
TEST_F(SandboxDirectory, TrustedSetNeedsNoTemporaryFile) {
  ferroxtest::TempDir temp;
  // A path below the temporary directory that is never created, so an attempt to create a file
  // under TMPDIR would fail.
  const std::string unwritable = temp / "missing";
  const char* oldTmp = std::getenv("TMPDIR");
  setenv("TMPDIR", unwritable.c_str(), 1);
  auto slapd = sharedSlapd();
  auto conn = getAdConnection(slapd.adUsername, slapd.adPassword);
  // Restored before the first assertion, since a failed one leaves the test at once and would pass
  // the changed TMPDIR on to later tests.
  if (oldTmp)
    setenv("TMPDIR", oldTmp, 1);
  else
    unsetenv("TMPDIR");
  ASSERT_TRUE(conn) << conn.error().message;
  EXPECT_TRUE(
      (*conn)->Search({settings().adDirectoryRoot, LdapScope::Base, "(objectClass=*)", {"dc"}}));
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(SandboxDirectory, PeerThatTheTrustedSetDoesNotVouchForIsRefused) {
  auto slapd = sharedSlapd();
  // A server of its own whose certificate was issued by the other CA; the shared one uses the CA
  // behind ca.pem.
  PrivateSlapd foreign("", /*otherCa=*/true);
  struct Case {
    const char* what;
    std::string root;
    // A copy taken when the table is built, so the second case still means the sandbox's settings
    // after the first has replaced them.
    Settings target;
  } cases[] = {
      {"server certificate from another CA", pki("ca.pem"), foreign.settings()},
      {"institution root is another CA", pki("other-ca.pem"), settings()},
  };
  for (auto& c : cases) {
    // The target's settings carry a root certificate of their own, so trustRoot has to follow. The
    // other way round, the root under test would be overwritten.
    setSettings(c.target);
    trustRoot(c.root);
    auto conn = getAdConnection(slapd.adUsername, slapd.adPassword);
    ASSERT_FALSE(conn) << c.what;
    // The text is libldap's for a connection that could not be made. It shows that the attempt
    // ended before the server could judge the account and password.
    EXPECT_NE(conn.error().message.find("Can't contact LDAP server"), std::string::npos)
        << c.what << ": " << conn.error().message;
  }
}

TEST_F(SandboxDirectory, UnusableInstitutionRootFailsBeforeAnyConnection) {
  ferroxtest::TempDir dir;
  ferroxtest::spit(dir / "root.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n");
  // A file that is no certificate and a file that does not exist must end in the same message.
  // Carrying on with an empty trusted set would only show up later as a connection error.
  for (std::string file : {dir / "root.pem", dir / "missing.pem"}) {
    trustRoot(file);
    auto conn = getAdConnection("svc-ferroxctl", "x");
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().message, "Failed to add KEL root CA.\n");
  }
}

TEST_F(SandboxDirectory, EmptyPasswordIsRefusedWithoutSendingABind) {
  auto slapd = sharedSlapd();
  // LDAP treats a simple bind with a name but no password as unauthenticated, and a server may
  // answer it with success. It is therefore refused on this side. The account name occurs nowhere
  // else, so finding it in the server's log would prove that a bind was sent.
  auto conn = getAdConnection("nobind-probe-7f3a", "");

  ASSERT_FALSE(conn);
  EXPECT_NE(conn.error().message.find("empty password"), std::string::npos) << conn.error().message;
  EXPECT_EQ(slapd.logText().find("nobind-probe-7f3a"), std::string::npos);
}

TEST_F(SandboxDirectory, WrongPasswordAndMissingBaseReportTheServersAnswer) {
  auto slapd = sharedSlapd();
  auto bad = getAdConnection(slapd.adUsername, "wrong");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("Invalid credentials"), std::string::npos)
      << bad.error().message;

  auto conn = getAdConnection(slapd.adUsername, slapd.adPassword);
  ASSERT_TRUE(conn) << conn.error().message;
  auto missing = (*conn)->Search(
      {"OU=Nowhere," + settings().adDirectoryRoot, LdapScope::Subtree, "(objectClass=*)", {"cn"}});
  // A base that does not exist is an error and not an empty answer; otherwise a mistyped container
  // would look like a directory without entries.
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("No such object"), std::string::npos)
      << missing.error().message;

  (*conn)->Close();
  // Searching a closed handle must return an error and not crash.
  EXPECT_FALSE(
      (*conn)->Search({settings().adDirectoryRoot, LdapScope::Base, "(objectClass=*)", {}}));
}

TEST_F(SandboxDirectory, EscapedValueIsSearchedLiterally) {
  auto slapd = sharedSlapd();
  auto conn = getAdConnection(slapd.adUsername, slapd.adPassword);
  ASSERT_TRUE(conn) << conn.error().message;
  struct Case {
    // A std::string with an explicit length, because one value contains a NUL: 12 characters of
    // the name, the NUL and the 4 of tail make 17. Built from the literal alone, it would end at
    // the NUL and equal the first case, which finds an entry.
    std::string value;
    size_t found;
  } cases[] = {
      {"odd*(name)\\x", 1},  // the entry of that very name
      {"odd*", 0},           // a star is no wildcard
      {"*", 0},
      {std::string("odd*(name)\\x\0tail", 17), 0},  // NUL neither ends nor breaks the filter
      {"x)(cn=*", 0},
  };
  for (const auto& c : cases) {
    // Every value must give a valid filter. Unescaped, x)(cn=* would close the condition early and
    // begin a second one that matches everything.
    auto r = (*conn)->Search({settings().adDirectoryRoot,
                              LdapScope::Subtree,
                              "(cn=" + escapeFilterValue(c.value) + ")",
                              {"cn"}});
    ASSERT_TRUE(r) << c.value << ": " << r.error().message;
    EXPECT_EQ(r->size(), c.found) << c.value;
  }
}

// `count` lists below the lists container, named morna-page-00000 onwards.
std::string pagedLists(int count) {
  std::string ldif;
  for (int i = 0; i < count; ++i) {
    // Padding to five digits gives every list a distinct name of equal length: 7 becomes
    // morna-page-00007.
    std::string cn = fmt::format("morna-page-{:05d}", i);
    // The blank line at the end separates one LDIF entry from the next. The container is written
    // out here and has to agree with adListsContainer, which the test uses as its search base.
    ldif += fmt::format(
        "dn: CN={},OU=Lists,OU=MORNA,dc=ad,dc=kel,dc=example\nobjectClass: top\n"
        "objectClass: group\ncn: {}\nname: {}\n\n",
        cn, cn, cn);
  }
  return ldif;
}

size_t count(const std::string& text, const std::string& what) {
  // The search resumes one character after each hit, so overlapping occurrences count separately:
  // "aa" occurs twice in "aaa".
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The sandbox directory answers an unpaged search with at most 1,000 entries,
// as Active Directory does; every search reads past that in pages, and an
// answer the directory cut short is never taken for the whole.
TEST_F(SandboxDirectory, SearchesReadPastTheUnpagedLimitAndRefuseACutAnswer) {
  // With pages of 1,000 this takes three: 1,000, 1,000 and 345. It also lies above the total of
  // 1,500 in the second case, so that answer must break off.
  constexpr int kLists = 2345;
  struct Case {
    const char* what;
    std::string sizeLimit;  // "" for the sandbox's own (AD-like) limits
    bool complete;
  } cases[] = {
      {"AD-like limits: three pages", "", true},
      {"paged searches limited to 1,500 entries in all",
       "size.soft=1000 size.hard=1000 size.pr=1000 size.prtotal=1500", false},
  };
  for (const auto& c : cases) {
    // The limits and the extra lists are given when a server is created, so each case needs its
    // own.
    PrivateSlapd slapd(pagedLists(kLists), false, c.sizeLimit);
    setSettings(slapd.settings());
    auto conn = getAdConnection(slapd.info().adUsername, slapd.info().adPassword);
    ASSERT_TRUE(conn) << c.what << ": " << conn.error().message;
    LdapSearchRequest request{settings().adListsContainer,
                              LdapScope::OneLevel,
                              "(&(objectClass=group)(cn=morna-page-*))",
                              {"cn"}};

    // The callback counts entries and collects names. If both come to 2,345, none was skipped and
    // none was delivered twice.
    std::set<std::string> seen;
    size_t handed = 0;
    auto each = (*conn)->SearchEach(request, [&](LdapEntry&& e) {
      ++handed;
      seen.insert(e.GetAttributeValue("cn"));
    });
    auto all = (*conn)->Search(request);

    if (c.complete) {
      ASSERT_TRUE(each) << c.what << ": " << each.error().message;
      ASSERT_TRUE(all) << c.what << ": " << all.error().message;
      EXPECT_EQ(handed, size_t{kLists}) << c.what;
      EXPECT_EQ(seen.size(), size_t{kLists}) << c.what << ": every entry once";
      EXPECT_EQ(all->size(), size_t{kLists}) << c.what;
      // Two searches of three pages each.
      EXPECT_EQ(count(slapd.info().logText(), "filter=\"(&(objectClass=group)(cn=morna-page-*))\""),
                6u)
          << c.what;
    } else {
      ASSERT_FALSE(each) << c.what << ": " << handed << " entries taken as the whole answer";
      EXPECT_NE(each.error().message.find("Size limit exceeded"), std::string::npos)
          << c.what << ": " << each.error().message;
      // SearchEach hands over entries as they arrive, so the callback may have seen some before
      // the failure. Only the returned result tells whether they were the whole answer.
      EXPECT_LT(handed, size_t{kLists}) << c.what;
      ASSERT_FALSE(all) << c.what << ": " << all->size() << " entries taken as the whole answer";
      EXPECT_EQ(all.error().message, each.error().message) << c.what;
    }
  }
}

TEST_F(SandboxDirectory, AnAnswerBeyondItsLimitsFailsNamingTheLimit) {
  auto slapd = sharedSlapd();
  // Opening the connection by hand takes the trusted set as an argument, and in return the limits
  // can be chosen for each connection.
  auto trusted = rootCAsWithKELCert();
  ASSERT_TRUE(trusted) << trusted.error().message;
  const LdapSearchRequest lists{settings().adListsContainer,
                                LdapScope::OneLevel,
                                "(&(objectClass=group)(cn=morna-dbl-*))",
                                {"cn", "proxyAddresses", "description"}};
  const struct {
    std::string name;
    // Only the named limit is changed; the others keep their defaults. 100 bytes are too few even
    // for one list: the four proxyAddresses of morna-dbl-1 are 24, 27, 28 and 52 bytes long, 131
    // together.
    DirectoryLimits limits;
    std::string message;
  } cases[] = {
      {"values of the whole search",
       {.maxValueBytes = 100},
       "the directory's answer holds more than its limit of 100 bytes of values"},
      {"one message", {.maxMessage = 64}, "(an answer message may be at most 64 bytes)"},
  };
  for (const auto& c : cases) {
    DirectoryEndpoint endpoint = adEndpoint();
    endpoint.limits = c.limits;
    auto conn = openDirectoryConnection(endpoint, *trusted, slapd.adUsername, slapd.adPassword);
    ASSERT_TRUE(conn) << c.name << ": " << conn.error().message;
    size_t handed = 0;
    auto r = (*conn)->SearchEach(lists, [&](LdapEntry&&) { ++handed; });
    ASSERT_FALSE(r) << c.name << ": " << handed << " entries taken as the whole answer";
    // Only the end is compared, so the message may begin with other details as long as it names
    // the limit that was exceeded.
    EXPECT_TRUE(r.error().message.ends_with(c.message)) << c.name << ": " << r.error().message;
  }
  // The control: the same search with the default limits succeeds, so the failures above come from
  // the limits and not from the request.
  DirectoryEndpoint endpoint = adEndpoint();
  auto whole = openDirectoryConnection(endpoint, *trusted, slapd.adUsername, slapd.adPassword);
  ASSERT_TRUE(whole);
  auto all = (*whole)->Search(lists);
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_GT(all->size(), 1u) << "the default limits take the sandbox's answer";
}

TEST_F(SandboxDirectory, ADirectoryThatStopsAnsweringIsLeftAtTheDeadline) {
  // A private server, because it is about to be suspended; doing that to the shared one would
  // block whatever else uses it.
  PrivateSlapd slapd;
  setSettings(slapd.settings());
  auto trusted = rootCAsWithKELCert();
  ASSERT_TRUE(trusted);
  DirectoryEndpoint endpoint = adEndpoint();
  endpoint.limits.pageDeadline = std::chrono::seconds(1);
  // Opened while the server still runs, so the handshake and the bind are done and the deadline
  // can only strike in the search.
  auto conn =
      openDirectoryConnection(endpoint, *trusted, slapd.info().adUsername, slapd.info().adPassword);
  ASSERT_TRUE(conn) << conn.error().message;
  // Bound, then silent: the server is stopped until the search has given up.
  const pid_t pid = std::stoi(ferroxtest::slurp(slapd.info().dir + "/slapd.pid"));
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  // A stop takes effect asynchronously: wait until the kernel reports it.
  auto stopped = [&] {
    // The state letter follows the process name, which stands in parentheses and may itself
    // contain one, hence the search from the end. In "123 (slapd) T" the last parenthesis is at
    // index 10 and the state at 12.
    std::string stat = ferroxtest::slurp("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'T';
  };
  while (!stopped()) std::this_thread::yield();
  auto r = (*conn)->Search(
      {settings().adListsContainer, LdapScope::OneLevel, "(objectClass=group)", {"cn"}});
  // Resumed before any assertion, since a failed one would leave the test with the server still
  // suspended and unable to react to a normal request to end.
  kill(pid, SIGCONT);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no whole answer from the directory within its limit of 1000 ms");
}

// A peer that takes the connection and never answers the handshake: the
// kernel accepts it into the listener's queue, and nobody ever reads it.
TEST_F(SandboxDirectory, ADirectoryThatNeverStartsTlsIsLeftAtTheDeadline) {
  ferroxtest::PortHolder listener;
  ASSERT_NE(listener.port(), 0);
  const std::string port = std::to_string(listener.port());
  auto trusted = rootCAsWithKELCert();
  ASSERT_TRUE(trusted) << trusted.error().message;
  DirectoryEndpoint endpoint{"127.0.0.1", port, "", {}};
  // The deadline for pages covers the TLS handshake too. Without it, opening the connection would
  // wait for a peer that never speaks.
  endpoint.limits.pageDeadline = std::chrono::milliseconds(200);
  auto conn = openDirectoryConnection(endpoint, *trusted, "ad-morna", "secret");
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().message, "ldaps://127.0.0.1:" + port +
                                      ": no TLS handshake with the directory within its limit "
                                      "of 200 ms");
}

// A converged run looks every member address up by its mail or proxy
// address; the directory answers that from its indexes, as the institution's
// does, instead of reading every account. A directory that refuses to examine
// more than a few unindexed candidates shows which searches would scan.
TEST_F(SandboxDirectory, AddressLookupsUseIndexesNotAScanOfEveryAccount) {
  PrivateSlapd slapd(
      "", false,
      "size.soft=1000 size.hard=1000 size.pr=1000 size.prtotal=unlimited size.unchecked=5");
  setSettings(slapd.settings());
  auto conn = getAdConnection(slapd.info().adUsername, slapd.info().adPassword);
  ASSERT_TRUE(conn) << conn.error().message;
  struct Case {
    const char* filter;
    bool indexed;
  } cases[] = {
      {"(|(mail=lmeier@student.kel.example)(proxyAddresses=lmeier@student.kel.example))", true},
      {"(|(mail=nobody@morna.example)(proxyAddresses=smtp:nobody@morna.example))", true},
      // The control: without an index the directory would examine every account.
      {"(|(mail=nobody@morna.example)(givenName=Nobody))", false},
  };
  for (const auto& c : cases) {
    // The address condition is wrapped in the same object class conditions that KelUserManager
    // sends, so the directory has to plan the same kind of search as in a run.
    LdapSearchRequest request{
        settings().adDirectoryRoot,
        LdapScope::Subtree,
        std::string("(&(objectClass=user)(objectClass=person)") + c.filter + ")",
        {"cn"}};
    auto found = (*conn)->Search(request);
    if (c.indexed) {
      // Only success counts, not the number of entries: looking up an address nobody has must also
      // be answered from the index.
      EXPECT_TRUE(found) << c.filter << ": " << found.error().message;
    } else {
      // If this search succeeded, the limit would not be working and the successes above would
      // prove nothing about the indexes.
      ASSERT_FALSE(found) << c.filter << ": the unchecked limit is not in force";
      EXPECT_NE(found.error().message.find("Administrative limit exceeded"), std::string::npos)
          << found.error().message;
    }
  }
}

// The managers of a run open their connections one after the other; they
// share one bind, each closing only its own handle.
TEST_F(SandboxDirectory, ConnectionsToOneServerAndAccountShareOneBind) {
  // A private server has only this test's binds in its log, so they can be counted exactly.
  PrivateSlapd slapd;
  setSettings(slapd.settings());
  const auto& info = slapd.info();
  LdapSearchRequest lists{
      settings().adListsContainer, LdapScope::OneLevel, "(cn=morna-dbl-1)", {"cn"}};
  auto binds = [&] { return count(info.logText(), " method=128"); };  // simple binds sent
  // The counter runs for the whole process and includes the binds of earlier tests, so only the
  // difference from here is compared.
  int before = directoryBindsOpened();

  auto first = getAdConnection(info.adUsername, info.adPassword);
  auto second = getAdConnection(info.adUsername, info.adPassword);
  ASSERT_TRUE(first && second);
  // Two handles but one more bind: the second call joined the first one's connection.
  EXPECT_EQ(directoryBindsOpened(), before + 1);
  (*first)->Close();
  auto found = (*second)->Search(lists);
  ASSERT_TRUE(found) << "the other handle stays open: " << found.error().message;
  EXPECT_EQ(found->size(), 1u);
  EXPECT_FALSE((*first)->Search(lists)) << "a closed handle searches no more";

  // Another account is another bind; once every handle is closed, the next
  // connection binds anew.
  auto other = getAdConnection(info.adUsername, info.adPassword + "x");
  // The second handle still keeps the right bind open at this point. Matching by server and
  // account alone would hand it out here without the password being checked.
  EXPECT_FALSE(other) << "a wrong password is not taken for the open bind";
  (*second)->Close();
  auto third = getAdConnection(info.adUsername, info.adPassword);
  ASSERT_TRUE(third);
  // The first two handles share one bind and the third needs a new one, as none was open any more.
  // The refused attempt is not counted here, though the server's log does show it, hence three
  // there.
  EXPECT_EQ(directoryBindsOpened(), before + 2);
  EXPECT_TRUE((*third)->Search(lists));
  EXPECT_EQ(binds(), 3u) << info.logText();  // two of the account, one refused
}

TEST(LdapEscape, FilterAndDnValues) {
  // The length of 11 keeps the NUL and the f after it in the value. Each special character becomes
  // a backslash and its two hex digits, so the star turns into \2a and the NUL into \00.
  EXPECT_EQ(escapeFilterValue(std::string("a*b(c)d\\e\0f", 11)), "a\\2ab\\28c\\29d\\5ce\\00f");
  EXPECT_EQ(escapeFilterValue("plain@morna.example"), "plain@morna.example");
  // A value inside an entry name follows other rules than one in a filter: the character stays and
  // gets a backslash in front. A # is escaped only at the start and a space only at either end, so
  // "mid # and space" passes unchanged.
  struct Case {
    std::string in, out;
  } dn[] = {
      {"a+b@x.org", "a\\+b@x.org"},
      {"Doe, Jane", "Doe\\, Jane"},
      {"#lead", "\\#lead"},
      {" both ", "\\ both\\ "},
      {"a=b;c<d>\"e\\", "a\\=b\\;c\\<d\\>\\\"e\\\\"},
      {"mid # and space", "mid # and space"},
  };
  for (const auto& c : dn) EXPECT_EQ(escapeDnValue(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ferroxctl
