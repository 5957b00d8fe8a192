// Directory reads against the sandbox's slapd (seed: sandbox/ldap/seed.ldif),
// and the exact requests each read sends, seen through a recording stand-in.
#include "manager/directory_reads.hpp"

#include <gtest/gtest.h>

#include "manager/contact_manager.hpp"
#include "manager/distribution_list_manager.hpp"
#include "manager/kel_group_manager.hpp"
#include "manager/kel_user_manager.hpp"
#include "manager/smb_manager.hpp"
#include "openapi/iam/client.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/console.hpp"
#include "testing/command_context.hpp"
#include "testing/directory_sandbox.hpp"

namespace ferroxctl {
namespace {

using namespace entity;
using Strings = std::vector<std::string>;

// The result keeps the order of the records, and some tests rely on that by comparing it unsorted.
// Where the order of the directory's answer is not part of the expectation, the test sorts the
// names itself.
template <typename T>
Strings namesOf(const std::vector<T>& records) {
  Strings out;
  for (const auto& r : records) out.push_back(r.KelName);
  return out;
}

std::string rfc3339(const fields::TimePoint& t) { return fields::formatRfc3339(t); }

// Runs the managers' reads against the shared slapd. Each manager gets a directory connection and
// null for its other clients, so these tests cover what is read from the directory and how an
// entry becomes a record.
class DirectoryReads : public ::testing::Test {
 protected:
  // The settings come first because getAdConnection is given only a name and a password and takes
  // the server to reach from them. Opening a connection before setSettings would use whatever the
  // previous test left.
  void SetUp() override {
    setSettings(ferroxtest::sandboxSettings());
    auto slapd = ferroxtest::sharedSlapd();
    // Each manager owns the connection it is given, so every call opens a new one. A failure is
    // thrown because a fatal gtest assertion needs a function returning void; gtest reports the
    // exception as a failure of the test, with the connection's message.
    auto open = [&] {
      auto c = getAdConnection(slapd.adUsername, slapd.adPassword);
      if (!c) throw std::runtime_error(c.error().message);
      return std::move(*c);
    };
    lists = std::make_unique<DistributionListManager>(nullptr, open(), nullptr,
                                                      ferroxtest::unreadWait());
    groups = std::make_unique<KelGroupManager>(open(), nullptr, ferroxtest::unreadWait().console);
    contacts =
        std::make_unique<ContactManager>(open(), nullptr, Options{}, ferroxtest::unreadWait());
    users = std::make_unique<KelUserManager>(nullptr, nullptr, open(), ferroxtest::unreadWait());
  }
  // Settings are shared by the whole process, so the built-in ones are put back for tests that do
  // not use this fixture.
  void TearDown() override { setSettings(Settings::builtIn()); }

  std::unique_ptr<DistributionListManager> lists;
  std::unique_ptr<KelGroupManager> groups;
  std::unique_ptr<ContactManager> contacts;
  std::unique_ptr<KelUserManager> users;
};

// Returns a reference into the given vector, which must therefore outlive it; the callers pass a
// result held in a local. A missing name throws, so a test stops there with the name instead of
// reading a record that does not exist.
const AdDistributionList& named(const std::vector<AdDistributionList>& all, const std::string& n) {
  for (const auto& l : all)
    if (l.KelName == n) return l;
  throw std::runtime_error("no list " + n);
}

TEST_F(DirectoryReads, ListsAreTheOrganisationsWithoutSecurityGroups) {
  auto all = lists->List();
  ASSERT_TRUE(all) << all.error().message;
  Strings names = namesOf(*all);
  // The sort makes the comparison independent of the order in which the directory answers. It goes
  // character by character and not by number, which is why morna-dbl-1000 stands before
  // morna-dbl-123 and morna-dbl-42 comes last.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"morna-a", "morna-b", "morna-dbl-1", "morna-dbl-1000", "morna-dbl-123",
                            "morna-dbl-42"}));

  const auto& board = named(*all, "morna-dbl-1");
  EXPECT_EQ(board.Identifier, 1);
  EXPECT_EQ(board.SecurityGroup, SecurityGroupSetting::SECURTIY_GROUP_SETTING_FALSE);
  EXPECT_EQ(board.DisplayName, "MORNA Board");
  EXPECT_EQ(board.Email, "board@morna.example");
  EXPECT_EQ(board.EmailAliases, Strings{"vorstand@morna.example"});
  EXPECT_EQ(board.Visibility, VisibilityStatus::VISIBLE);
  EXPECT_EQ(board.KelDescription, "Board of MORNA");
  // Accounts and outside contacts share one list: an account appears by its name, a contact by its
  // address. The comparison is unsorted, so the order of the members counts as well.
  EXPECT_EQ(board.Members, (Strings{"jdoe", "asmith", "alice@partner.example"}));
  EXPECT_EQ(board.Cn, "morna-dbl-1");
  EXPECT_EQ(board.GidNumber, "50001");
  EXPECT_EQ(rfc3339(board.CreateTime), "2024-01-31T14:30:22Z");
  EXPECT_EQ(rfc3339(board.UpdateTime), "2024-06-01T08:00:00Z");
  EXPECT_EQ(board.EligibleToSend, ADEligibility::NO_CHANGE_TO_ELIGIBILITY);
  // These fields have no counterpart in what the read returns, so they must stay empty and not be
  // filled with a guess.
  EXPECT_TRUE(board.ListType.empty() && board.OwnerGroup.empty() && board.MemberEmails.empty());

  const auto& four = named(*all, "morna-dbl-1000");
  // The number in the name is not always taken as the identifier: morna-dbl-1 gives 1 and the
  // setting FALSE, while morna-dbl-1000 gives 0 and leaves the setting unspecified. The list is
  // still returned, so a caller must be ready for an identifier of 0.
  EXPECT_EQ(four.Identifier, 0);
  EXPECT_EQ(four.SecurityGroup, SecurityGroupSetting::SECURITY_GROUP_SETTING_UNSPECIFIED);
  EXPECT_EQ(named(*all, "morna-dbl-42").Visibility, VisibilityStatus::HIDDEN);
  const auto& partners = named(*all, "morna-dbl-123");
  EXPECT_EQ(partners.Visibility, VisibilityStatus::VISIBLE) << "lower-case true does not hide";
  EXPECT_EQ(partners.Members, (Strings{"a+b@partner.example", "cwong"}))
      << "a member named with an escape reads back as it is written";
  EXPECT_FALSE(named(*all, "morna-a").CreateTime) << "no whenCreated: unset time";
}

TEST_F(DirectoryReads, SecurityGroupsAndListByAddress) {
  auto smb = lists->ListSmbSecurityGroups();
  ASSERT_TRUE(smb) << smb.error().message;
  // No sort here, so the order of the answer is checked too. morna-smb-x is listed although its
  // name carries no number; the pairing with shared mailboxes has to cope with such a group, not
  // this read.
  EXPECT_EQ(namesOf(*smb), (Strings{"morna-smb-7", "morna-smb-12", "morna-smb-x"}));
  EXPECT_EQ((*smb)[0].Identifier, 7);
  EXPECT_EQ((*smb)[0].SecurityGroup, SecurityGroupSetting::SECURITY_GROUP_SETTING_TRUE);
  EXPECT_EQ((*smb)[0].Members, (Strings{"jdoe", "bmeier"}));

  auto events = lists->GetByEmailFromAd("events@morna.example");
  ASSERT_TRUE(events) << events.error().message;
  // The first check asks whether the search worked, this one whether it found a list. Both are
  // needed before the double dereference below.
  ASSERT_TRUE(*events);
  EXPECT_EQ((*events)->KelName, "morna-dbl-42");
  // An address that is not found is a success holding no value, not an error. The two values with
  // a star would match lists if they reached the filter as wildcards, so they show that the
  // address is escaped first.
  for (const char* missing : {"nobody@morna.example", "*@morna.example", "*"}) {
    auto none = lists->GetByEmailFromAd(missing);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_FALSE(*none) << missing;
  }
}

TEST_F(DirectoryReads, InstitutionGroupsOfTheCustomContainer) {
  auto all = groups->List();
  ASSERT_TRUE(all) << all.error().message;
  Strings names = namesOf(*all);
  std::sort(names.begin(), names.end());
  // Both spellings of the prefix belong to the result. Capital letters sort before small ones,
  // which puts MORNA-Board first.
  EXPECT_EQ(names, (Strings{"MORNA-Board", "morna-abc", "morna-abc-vs", "morna-alt-projekt",
                            "morna-it", "morna-it-admin"}));
  // The loop would check nothing if morna-it were absent; the comparison of the names above
  // already fails in that case.
  for (const auto& g : *all) {
    if (g.KelName != "morna-it") continue;
    // Unlike a distribution list, whose identifier is a number, a group is identified by its whole
    // name.
    EXPECT_EQ(g.Identifier, "morna-it");
    EXPECT_EQ(g.KelDescription, "IT team");
    EXPECT_EQ(g.Members, (Strings{"jdoe", "cwong"}));
    EXPECT_EQ(g.GidNumber, "60001");
    EXPECT_EQ(rfc3339(g.UpdateTime), "2024-04-01T12:00:00Z");
    // The entry's members appear only in Members. The read does not sort them into subgroups and
    // users and leaves the three other collections empty.
    EXPECT_TRUE(g.Targets.empty() && g.SubGroupIdentifiers.empty() && g.UserMembers.empty());
  }
}

TEST_F(DirectoryReads, ContactsByAddressDomainAndMarker) {
  auto alice = contacts->GetContact("alice@partner.example");
  ASSERT_TRUE(alice) << alice.error().message;
  ASSERT_TRUE(*alice);
  EXPECT_EQ((*alice)->DisplayName, "Alice Partner");
  EXPECT_EQ((*alice)->GivenName, "Alice");
  EXPECT_EQ((*alice)->FamilyName, "Partner");
  EXPECT_EQ((*alice)->EmailAliases, Strings{"alice.partner@morna.example"});
  // A contact is named by its address, and that name is what the lookup of its distribution lists
  // builds on.
  EXPECT_EQ((*alice)->KelName, "alice@partner.example");
  EXPECT_EQ((*alice)->KelDescription, "Sponsor contact, managed by MORNA");
  EXPECT_TRUE((*alice)->OwnerGroup.empty() && (*alice)->ShortName.empty());

  // Sorted for the comparison, since the order in which the contacts come back is not being
  // tested.
  auto emails = [](const std::vector<AdContact>& cs) {
    Strings out;
    for (const auto& c : cs) out.push_back(c.Email);
    std::sort(out.begin(), out.end());
    return out;
  };
  // Each case gives the domains asked for and the addresses expected. A domain without contacts
  // adds nothing and is no error, an empty list finds nothing instead of every contact, and a star
  // is taken as a literal character.
  struct Case {
    Strings domains, found;
  } onDomains[] = {
      {{"partner.example"},
       {"a+b@partner.example", "alice@partner.example", "bob@partner.example"}},
      {{"friends.example", "nowhere.example"}, {"carol@friends.example"}},
      {{}, {}},
      {{"*"}, {}},
  };
  for (const auto& c : onDomains) {
    auto found = contacts->ListContactOnDomains(c.domains);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(emails(*found), c.found) << ::testing::PrintToString(c.domains);
  }

  auto managed = contacts->List();
  ASSERT_TRUE(managed) << managed.error().message;
  EXPECT_EQ(emails(*managed),
            (Strings{"a+b@partner.example", "alice@partner.example", "carol@friends.example"}));
}

TEST_F(DirectoryReads, ListsOfAContactFollowItsEntryName) {
  struct Case {
    const char* email;
    Strings lists;
  } cases[] = {
      {"alice@partner.example", {"morna-dbl-1"}},
      {"a+b@partner.example", {"morna-dbl-123"}},  // the "+" is escaped in the DN
      {"bob@partner.example", {}},
  };
  for (const auto& c : cases) {
    // Only the address is filled in. The lookup derives the contact's entry name from it and
    // searches for lists having that name as a member, so no prior read of the contact is needed.
    Contact contact;
    contact.Email = c.email;
    auto found = contacts->GetDistributionListsForContact(contact);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(namesOf(*found), c.lists) << c.email;
  }
}

TEST_F(DirectoryReads, AccountsAndTheirMailboxQuota) {
  auto jdoe = users->GetFromAd("jdoe");
  ASSERT_TRUE(jdoe) << jdoe.error().message;
  ASSERT_TRUE(*jdoe);
  EXPECT_EQ((*jdoe)->Username, "jdoe");
  EXPECT_EQ((*jdoe)->GivenName, "Jane");
  EXPECT_EQ((*jdoe)->FamilyName, "Doe");
  EXPECT_EQ((*jdoe)->GidNumber, "10000");
  EXPECT_EQ((*jdoe)->UidNumber, "20001");
  // With the C++ escapes resolved, the expected path is \\fs.kel.example\home\jdoe, with two
  // leading backslashes.
  EXPECT_EQ((*jdoe)->HomeDirectory, "\\\\fs.kel.example\\home\\jdoe");
  EXPECT_EQ((*jdoe)->LoginShell, "/bin/bash");
  EXPECT_EQ((*jdoe)->HomeDrive, "") << "homeDrive is not requested";
  EXPECT_TRUE((*jdoe)->Services.empty());

  struct Quota {
    const char* account;
    QuotaSetting quota;
  } quotas[] = {
      {"jdoe", QuotaSetting::QUOTA_5_GB},  // mDBUseDefaults TRUE beats 163840
      {"asmith", QuotaSetting::QUOTA_200_MB}, {"bmeier", QuotaSetting::QUOTA_1_GB},
      {"cwong", QuotaSetting::QUOTA_10_GB},   {"dnoquota", QuotaSetting::QUOTA_1_GB},
      {"eother", QuotaSetting::QUOTA_1_GB},   {"abc-events", QuotaSetting::QUOTA_5_GB},
  };
  for (const auto& q : quotas) {
    auto m = users->GetMailboxFromAd(q.account);
    // Checks the search and then the presence of a mailbox, because the next line dereferences
    // both. Being fatal, it also guards the later reads of jdoe and cwong, which are not checked
    // again.
    ASSERT_TRUE(m && *m) << q.account;
    EXPECT_EQ((*m)->Quota, q.quota) << q.account;
  }
  auto mailbox = users->GetMailboxFromAd("jdoe");
  EXPECT_EQ((*mailbox)->Email, "jane.doe@morna.example");
  EXPECT_EQ((*mailbox)->EmailAliases, Strings{"jane@morna.example"});
  EXPECT_EQ((*mailbox)->Visibility, VisibilityStatus::VISIBLE);
  EXPECT_EQ((*users->GetMailboxFromAd("cwong"))->Visibility, VisibilityStatus::HIDDEN);

  // The name is a std::string because the last case holds a NUL: its five bytes are jdoe and the
  // NUL, and a lookup that stopped at the NUL would wrongly find jdoe. odd*(name)\x is a real
  // account, so odd* shows that a star does not match it as a wildcard.
  struct Exists {
    std::string name;
    bool exists;
  } exists[] = {{"jdoe", true}, {"odd*(name)\\x", true}, {"odd*", false},
                {"*", false},   {"nobody", false},       {std::string("jdoe\0", 5), false}};
  for (const auto& e : exists) {
    auto r = users->CheckIfAccountExists(e.name);
    ASSERT_TRUE(r) << e.name << ": " << r.error().message;
    EXPECT_EQ(*r, e.exists) << e.name;
  }

  auto byMail = users->GetUserByEmail("bernd.meier@morna.example");
  ASSERT_TRUE(byMail && *byMail);
  EXPECT_EQ((*byMail)->Username, "bmeier");
  // A star as address must find nobody. If it were sent as a wildcard, it would match any account
  // that has an address.
  auto noMail = users->GetUserByEmail("*");
  ASSERT_TRUE(noMail);
  EXPECT_FALSE(*noMail);
}

TEST_F(DirectoryReads, MailboxListsByOrganisationPrefix) {
  auto usernames = [](const std::vector<Mailbox>& ms) {
    Strings out;
    for (const auto& m : ms) out.push_back(m.Username);
    return out;
  };
  auto orgs = users->ListMailboxes({"xyz", "abc"});
  ASSERT_TRUE(orgs) << orgs.error().message;
  // The order follows the prefixes as given, xyz before abc, because one search is sent for each
  // prefix and the answers are joined in that order.
  EXPECT_EQ(usernames(*orgs), (Strings{"xyz-board", "abc-info", "abc-events"}));
  EXPECT_EQ((*orgs)[1].EmailAliases, Strings{"hello@abc.morna.example"});

  auto shared = users->ListSharedMailboxes({"abc"});
  ASSERT_TRUE(shared) << shared.error().message;
  EXPECT_EQ(usernames(*shared), (Strings{"smb-7-abc", "smb-9-abc"}));
  // Without organisations the answer must be empty; a filter that lost its prefix condition would
  // return accounts of every organisation.
  auto none = users->ListSharedMailboxes({});
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE(none->empty());
}

TEST_F(DirectoryReads, SharedMailboxesPairAccountsWithSecurityGroups) {
  // Works on the fixture's two managers by reference: accounts come from users and security groups
  // from lists, and a shared mailbox is the pair that has the same number.
  SmbManager smb(*lists, *users);
  StringConsole console;

  auto all = smb.List({"abc", "xyz"}, console);

  ASSERT_TRUE(all) << all.error().message;
  // The accounts asked for are numbered 7, 9 and 12, but the security groups only 7 and 12. Number
  // 9 is therefore left out with a message, and the listing as a whole still succeeds.
  ASSERT_EQ(all->size(), 2u);
  const SharedMailbox& seven = (*all)[0];
  EXPECT_EQ(seven.Identifier, 7);
  EXPECT_EQ(seven.OrgKey, "abc");
  EXPECT_EQ(seven.DisplayName, "ABC Shared Seven");
  EXPECT_EQ(seven.Email, "shared7@abc.morna.example");
  EXPECT_EQ(seven.EmailAliases, Strings{"seven@abc.morna.example"});
  EXPECT_EQ(seven.Quota, QuotaSetting::QUOTA_10_GB);
  // The members come from the security group morna-smb-7, while the address and the quota above
  // belong to the account smb-7-abc.
  EXPECT_EQ(seven.Members, (Strings{"jdoe", "bmeier"}));
  EXPECT_TRUE(seven.SharedMailboxOwner.empty() && seven.OwnerGroup.empty());
  EXPECT_EQ((*all)[1].Identifier, 12);
  EXPECT_EQ((*all)[1].Visibility, VisibilityStatus::HIDDEN);
  // The whole output is compared, so a message about a mailbox that does have its group would fail
  // the test as well.
  EXPECT_EQ(console.output(),
            "Security group for shared mailbox smb-9-abc could not be found.\n"
            "  It is left out of this run: keep shared mailbox 9 in the folder to create "
            "morna-smb-9 again, or remove the persona smb-9-abc (left over from a deletion that "
            "did not finish).\n");
}

// ---- the requests themselves ------------------------------------------------

// Answers every search with `answer` and keeps what was asked.
class RecordingDirectory : public DirectoryConnection {
 public:
  std::vector<LdapSearchRequest> requests;
  std::vector<LdapEntry> answer;
  std::optional<Error> failure;
  bool closed = false;
  // The request is recorded before a failure is returned, so a search that fails still counts as
  // sent. When both are set, failure wins over answer.
  Result<std::vector<LdapEntry>> Search(const LdapSearchRequest& r) override {
    requests.push_back(r);
    if (failure) return std::unexpected(*failure);
    return answer;
  }
  void Close() override { closed = true; }
};

// Lends a RecordingDirectory to a manager, which wants to own its connection.
class Lent : public DirectoryConnection {
 public:
  explicit Lent(RecordingDirectory& d) : d_(d) {}
  Result<std::vector<LdapEntry>> Search(const LdapSearchRequest& r) override {
    return d_.Search(r);
  }
  void Close() override { d_.Close(); }

 private:
  RecordingDirectory& d_;
};

std::unique_ptr<DirectoryConnection> wrapDir(RecordingDirectory& d) {
  return std::make_unique<Lent>(d);
}

LdapEntry entry(std::vector<LdapAttribute> attributes) { return {"", std::move(attributes)}; }

TEST(DirectoryRequests, EachReadSendsItsBaseScopeFilterAndAttributes) {
  Settings s = Settings::builtIn();
  s.adDirectoryRoot = "DC=ad";
  s.adListsContainer = "OU=Lists,DC=ad";
  s.adContactsContainer = "OU=Contacts,DC=ad";
  // Must precede the calls below, since the managers take their search bases from the settings.
  // The short containers keep the expected filters readable.
  setSettings(s);
  const Strings general = GeneralAdFields(), user = KelUserADAttributes();
  // The expected requests use the same two functions as the managers, so a changed attribute list
  // would match itself unnoticed. Fixing the sizes makes an added or dropped attribute fail here.
  ASSERT_EQ(general.size(), 13u);
  ASSERT_EQ(user.size(), 18u);
  // Deliberately left without its closing parenthesis: each case appends its own condition and
  // then closes the filter.
  const std::string userBase = "(&(objectClass=user)(objectClass=person)";
  Contact contact;
  contact.Email = "a+b*@x.org";

  struct Case {
    const char* what;
    // Builds a temporary manager on the recorder and runs one read. The result is discarded, since
    // the recorder answers with no entries and only the request matters.
    std::function<void(RecordingDirectory&)> call;
    // The searches expected, in the order they are sent. An empty list means the read must not ask
    // the directory at all.
    std::vector<LdapSearchRequest> sent;
  } cases[] = {
      {"DistributionListManager.List",
       [](auto& d) {
         (void)DistributionListManager(nullptr, wrapDir(d), nullptr, ferroxtest::unreadWait())
             .List();
       },
       {{"OU=Lists,DC=ad", LdapScope::OneLevel,
         "(&(objectClass=group)(&(cn=morna-*)(!(cn=morna-smb*))))", general}}},
      {"GetByEmailFromAd",
       [](auto& d) {
         (void)DistributionListManager(nullptr, wrapDir(d), nullptr, ferroxtest::unreadWait())
             .GetByEmailFromAd("x)(y");
       },
       {{"OU=Lists,DC=ad", LdapScope::OneLevel, "(&(objectClass=group)(mail=x\\29\\28y))",
         general}}},
      {"GetDistributionListsForContact",
       [&](auto& d) {
         (void)ContactManager(wrapDir(d), nullptr, {}, ferroxtest::unreadWait())
             .GetDistributionListsForContact(contact);
       },
       {{"OU=Lists,DC=ad", LdapScope::OneLevel,
         "(&(objectClass=group)(member=CN=a\\5c+b\\2a@x.org,OU=Contacts,DC=ad))", general}}},
      {"ListContactOnDomains with none",
       [](auto& d) {
         (void)ContactManager(wrapDir(d), nullptr, {}, ferroxtest::unreadWait())
             .ListContactOnDomains({});
       },
       {{"OU=Contacts,DC=ad", LdapScope::Subtree, "(&(objectClass=contact)(|))", general}}},
      {"ListContactOnDomains",
       [](auto& d) {
         (void)ContactManager(wrapDir(d), nullptr, {}, ferroxtest::unreadWait())
             .ListContactOnDomains({"a.org", "b*"});
       },
       {{"OU=Contacts,DC=ad", LdapScope::Subtree,
         "(&(objectClass=contact)(|(cn=*a.org*)(cn=*b\\2a*)))", general}}},
      {"ContactManager.List",
       [](auto& d) {
         (void)ContactManager(wrapDir(d), nullptr, {}, ferroxtest::unreadWait()).List();
       },
       {{"OU=Contacts,DC=ad", LdapScope::Subtree,
         "(&(objectClass=contact)(description=*managed by MORNA*))", general}}},
      {"KelGroupManager.List",
       [](auto& d) {
         (void)KelGroupManager(wrapDir(d), nullptr, ferroxtest::unreadWait().console).List();
       },
       {{"OU=Custom,OU=Lists,DC=ad", LdapScope::OneLevel, "(|(cn=morna-*)(cn=MORNA-*))", general}}},
      {"GetUserByEmail",
       [](auto& d) {
         (void)KelUserManager(nullptr, nullptr, wrapDir(d), ferroxtest::unreadWait())
             .GetUserByEmail("a\\b");
       },
       {{"DC=ad", LdapScope::Subtree, userBase + "(|(mail=a\\5cb)(proxyAddresses=a\\5cb)))",
         user}}},
      {"ListMailboxes in prefix order",
       [](auto& d) {
         (void)KelUserManager(nullptr, nullptr, wrapDir(d), ferroxtest::unreadWait())
             .ListMailboxes({"b", "a"});
       },
       {{"DC=ad", LdapScope::Subtree, userBase + "(cn=b-*))", user},
        {"DC=ad", LdapScope::Subtree, userBase + "(cn=a-*))", user}}},
      {"ListMailboxes with none sends nothing",
       [](auto& d) {
         (void)KelUserManager(nullptr, nullptr, wrapDir(d), ferroxtest::unreadWait())
             .ListMailboxes({});
       },
       {}},
      {"ListSharedMailboxes",
       [](auto& d) {
         (void)KelUserManager(nullptr, nullptr, wrapDir(d), ferroxtest::unreadWait())
             .ListSharedMailboxes({"abc", "x"});
       },
       {{"DC=ad", LdapScope::Subtree,
         userBase + "(|(&(cn=smb-*-abc)(!(cn=smb-owner-*)))(&(cn=smb-*-x)(!(cn=smb-owner-*)))))",
         user}}},
  };
  for (auto& c : cases) {
    // A fresh recorder for each case keeps the requests of one read out of the next.
    RecordingDirectory dir;
    c.call(dir);
    // Fatal because the loop below indexes both lists by the same number; a missing request would
    // otherwise be read past the end.
    ASSERT_EQ(dir.requests.size(), c.sent.size()) << c.what;
    for (size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(dir.requests[i].base, c.sent[i].base) << c.what;
      EXPECT_EQ(dir.requests[i].scope, c.sent[i].scope) << c.what;
      EXPECT_EQ(dir.requests[i].filter, c.sent[i].filter) << c.what;
      EXPECT_EQ(dir.requests[i].attributes, c.sent[i].attributes) << c.what;
    }
  }
  setSettings(Settings::builtIn());
}

TEST(DirectoryRequests, SharedMailboxListingFailures) {
  setSettings(Settings::builtIn());
  // Groups and accounts get separate recorders so that each side can be given its own answer or
  // failure.
  RecordingDirectory groupsDir, accountsDir;
  DistributionListManager dbl(nullptr, wrapDir(groupsDir), nullptr, ferroxtest::unreadWait());
  KelUserManager users(nullptr, nullptr, wrapDir(accountsDir), ferroxtest::unreadWait());
  SmbManager smb(dbl, users);
  StringConsole console;
  // Number 7 appears twice, first without members and then with one, and morna-smb-x has no
  // number. This answer stays in place for the next three listings; only the accounts change.
  groupsDir.answer = {entry({{"name", {"morna-smb-7"}}}), entry({{"name", {"morna-smb-x"}}}),
                      entry({{"name", {"morna-smb-7"}}, {"member", {"CN=later,OU=P"}}})};

  accountsDir.answer = {entry({{"cn", {"smb-7-abc"}}})};
  auto later = smb.List({"abc"}, console);
  ASSERT_TRUE(later) << later.error().message;
  ASSERT_EQ(later->size(), 1u);
  EXPECT_EQ((*later)[0].Members, Strings{"later"}) << "the later group of a number wins";

  // A group name without a number must not be read as number 0, or this account would be paired
  // with morna-smb-x. The account simply has no group and is left out, which is no error.
  accountsDir.answer = {entry({{"cn", {"smb-0-abc"}}})};
  auto unnumbered = smb.List({"abc"}, console);
  ASSERT_TRUE(unnumbered);
  EXPECT_TRUE(unnumbered->empty()) << "morna-smb-x is no security group of number 0";

  // One account name that cannot be parsed fails the whole listing, even though smb-7-abc beside
  // it is fine and has its group.
  accountsDir.answer = {entry({{"cn", {"smb-7-abc"}}}), entry({{"cn", {"smb-77-AB"}}})};
  auto bad = smb.List({"abc"}, console);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "Failed to parse identifer for smb mailbox username: smb-77-AB\n");

  // The accounts still include the name that failed to parse above, yet the error is now about the
  // groups: a failed group search is reported before the account names are examined.
  groupsDir.failure = Error("No such object");
  auto noGroups = smb.List({"abc"}, console);
  ASSERT_FALSE(noGroups);
  EXPECT_EQ(noGroups.error().message, "Failed to load securitys groups for smbs: No such object\n");
  // Both searches fail now, and the error names the mailboxes. A failure to read the accounts
  // therefore takes precedence over one to read the groups.
  accountsDir.failure = Error("Server down");
  auto noAccounts = smb.List({"abc"}, console);
  ASSERT_FALSE(noAccounts);
  EXPECT_EQ(noAccounts.error().message, "Failed to load mailboxes of smbs: Server down\n");
}

// Destroying a Lent does not touch the recorder, so a closed flag can only come from TearDown
// calling Close on the connection.
TEST(DirectoryRequests, TearDownClosesTheDirectoryConnection) {
  RecordingDirectory a, b, c, d;
  DistributionListManager(nullptr, wrapDir(a), nullptr, ferroxtest::unreadWait()).TearDown();
  KelGroupManager(wrapDir(b), nullptr, ferroxtest::unreadWait().console).TearDown();
  ContactManager(wrapDir(c), nullptr, {}, ferroxtest::unreadWait()).TearDown();
  KelUserManager(nullptr, nullptr, wrapDir(d), ferroxtest::unreadWait()).TearDown();
  EXPECT_TRUE(a.closed && b.closed && c.closed && d.closed);
}

}  // namespace
}  // namespace ferroxctl
