/*
 * Runs create guest and renew from end to end against an in-memory directory, a provisioning
 * service started by the fixture, a scripted console and a recording mail function. A test writes
 * a CSV file, feeds the answers line by line, and then looks at the console text, the requests the
 * service received and the recorded mails. The fixture ties these together: the service's executor
 * adds created guests to the same account list that the directory searches read, so the commands
 * find a new account just after asking for it. A run that ends the process surfaces as a
 * ProcessExit exception, which the helpers turn into a return value of true.
 */
#include "commands/guest/guest_commands.hpp"

#include <gtest/gtest.h>

#include "fake/ferroxapi_service.hpp"
#include "manager/ldap_escape.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"
#include "support/settings.hpp"
#include "testing/process.hpp"

namespace ferroxctl::guest {
namespace {

namespace fx = ::morna::ferroxapi;

// The account directory in memory: equality searches on cn or mail, as the
// guest commands make them; `failSearches` makes every search fail.
struct Accounts {
  // In insertion order and without a check for duplicates, so a test can give one name or one
  // address to several entries.
  std::vector<LdapEntry> entries;
  bool failSearches = false;
  // Counted by the connection factory in the fixture, not by the searches. Tests set it to 0 and
  // expect 0 again when input must be refused before the directory is reached.
  int connects = 0;

  void add(const std::string& cn, const std::string& mail) {
    entries.push_back({"cn=" + cn + ",ou=people,dc=accounts,dc=kel,dc=example",
                       {{"cn", {cn}}, {"mail", {mail}}, {"sn", {"S"}}, {"givenName", {"G"}}}});
  }
};

// Holds the account list by reference, so a search sees entries that were added after the
// connection was opened.
class AccountsConnection : public DirectoryConnection {
 public:
  explicit AccountsConnection(Accounts& a) : a_(a) {}
  Result<std::vector<LdapEntry>> Search(const LdapSearchRequest& r) override {
    // Tested before the filter is looked at, so the search fails even where no entry would have
    // matched.
    if (a_.failSearches) return fail("Server is unavailable");
    std::vector<LdapEntry> out;
    // The filter is compared as text with "(cn=...)" and "(mail=...)" built from the escaped
    // value. A filter of another form matches nothing and gives an empty result, not an error.
    for (const auto& e : a_.entries)
      for (const char* attribute : {"cn", "mail"})
        if (r.filter ==
            fmt::format("({}={})", attribute, escapeFilterValue(e.GetAttributeValue(attribute))))
          out.push_back(e);
    return out;
  }
  void Close() override {}

 private:
  Accounts& a_;
};

const char* kHeader = "first_name,last_name,date_of_birth,email,start_date,end_date,Addresse\n";

class GuestCommands : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(provisioning.start({}));
    // A finished creation shows in the directory, numbered as the institution does.
    provisioning.setExecutor([this](const fx::RequestInformationMessage& info) {
      // Only creations change the directory. The first one becomes gst1002 and the second gst1003,
      // following the gst1001 that SetUp adds; edits leave the counter alone.
      fx::CreateGuestMessage m;
      if (info.type() == fx::CREATE_GUEST && info.request().UnpackTo(&m))
        accounts.add(fmt::format("gst{}", 1002 + created++),
                     m.email().prefix() + "@" + m.email().domain());
      return std::optional<std::string>();
    });
    // gst1001 holds the address of the first guest in kThreeGuests, which makes that row an edit.
    // gst1050 belongs to someone else and serves as the wrong answer when an account name is asked
    // for.
    accounts.add("gst1001", "gerda.gast@example.org");
    accounts.add("gst1050", "other@example.org");
    // Both passwords are in the template, so a test can compare them in the mail with those in the
    // request.
    ferroxtest::spit(work / "templates/created-guest.txt",
                     "Hallo {{FirstName}} {{LastName}}: {{Kelid}} / {{LDAPPassword}} / "
                     "{{ADPassword}} until {{EndDate}}\n");
  }

  // The functions capture the fixture and the console is held by reference, so the result must not
  // outlive either of them.
  GuestIo io(StringConsole& console) {
    return GuestIo{console,
                   [this]() -> Result<std::unique_ptr<DirectoryConnection>> {
                     ++accounts.connects;
                     return std::make_unique<AccountsConnection>(accounts);
                   },
                   [this] { return std::move(*NewFerroxapiClient(provisioning.address())); },
                   [this](const SendEmailData& m) -> Result<void> {
                     // A refused mail is not recorded; mails holds only those that went through.
                     if (failMail) return fail("SMTP refused the recipient {}", m.To);
                     mails.push_back(m);
                     return {};
                   },
                   FerroxWait{.console = console, .clock = clock},
                   work.path()};
  }

  // Overwrites the same guests.csv on each call, so a case in a loop never sees the rows of the
  // one before.
  std::string guestsFile(const std::string& rows) {
    ferroxtest::spit(work / "guests.csv", kHeader + rows);
    return work / "guests.csv";
  }

  // Runs create guest with the answers; true when it ended the process.
  bool create(const std::string& rows, const std::string& answers, StringConsole** out = nullptr) {
    // Owned by the fixture so that the pointer given out stays valid after the return. The next
    // call replaces the console, and a pointer from an earlier call then dangles.
    console = std::make_unique<StringConsole>(answers);
    if (out) *out = console.get();
    GuestIo guestIo = io(*console);
    try {
      createGuests(guestIo, guestsFile(rows), true);
    } catch (const ProcessExit& e) {
      // Checked here once, so a test that expects the process to end needs only the returned true.
      EXPECT_EQ(e.status, 1);
      return true;
    }
    return false;
  }

  // The requests as sent (the service's own records blank the passwords).
  std::vector<fx::RequestInformationMessage> requests() const {
    // Returns copies of the whole queue, oldest first. The queue grows through a test, so loops
    // compare sizes before and after a run.
    std::vector<fx::RequestInformationMessage> out;
    for (const auto& q : provisioning.queue()) {
      out.push_back(q.info);
      *out.back().mutable_request() = q.sent;
    }
    return out;
  }

  ferroxtest::TempDir work;
  ferroxsandbox::FerroxapiService provisioning;
  Accounts accounts;
  FakeClock clock;
  std::vector<SendEmailData> mails;
  bool failMail = false;
  int created = 0;
  std::unique_ptr<StringConsole> console;
};

// One row for each path: Gerda's address is already in the directory, Hans has a quoted field with
// a comma in it, and Ida's last name has an ampersand that the mail must escape. Gerda must stay
// first, as a later test cuts off the first row to keep the two new guests.
const std::string kThreeGuests =
    "Gerda,Gast,01.02.1990,gerda.gast@example.org,01.01.2027,31.12.2027,\n"
    "Hans,Huber,,hans.huber@example.org,01.01.2027,31.12.2027,\"Weg 1, Bern\"\n"
    "Ida,Imhof & Co,,ida.imhof@example.org,01.01.2027,31.12.2027,\n";

TEST_F(GuestCommands, EditsTheExistingGuestCreatesTheNewOnesAndMailsEach) {
  StringConsole* out = nullptr;
  // The third answer is the name of the account to edit; the others are plain consent.
  ASSERT_FALSE(create(kThreeGuests, "y\ny\ngst1001\ny\ny\ny\ny\ny\ny\ny\n", &out)) << out->output();
  const std::string text = out->output();
  EXPECT_NE(text.find("Guest account for email :gerda.gast@example.org already exists.\n"),
            std::string::npos);
  EXPECT_NE(text.find("Guest account seems for email: hans.huber@example.org not to exist.\n"),
            std::string::npos);
  EXPECT_NE(text.find("The file contains a total of 1 guest, that already exist"),
            std::string::npos);
  EXPECT_NE(text.find("The file contains a total of 2 guest accounts.\n"), std::string::npos);

  auto sent = requests();
  // The existing guest comes first, then the new ones in file order, so index 0 is the edit and
  // index 2 is Ida's creation.
  ASSERT_EQ(sent.size(), 3u);
  fx::EditGuestMessage edit;
  ASSERT_TRUE(sent[0].request().UnpackTo(&edit));
  EXPECT_EQ(edit.kelid(), "gst1001");
  EXPECT_EQ(edit.description(), "Gast als Aktive(r) beim MORNA");
  EXPECT_EQ(edit.config().forward(), "gerda.gast@example.org");
  EXPECT_EQ(edit.config().quota(), fx::QUOTA_200_MB);
  EXPECT_EQ(edit.config().visibility(), fx::VISIBLE);
  // The row does give 31.12.2027, but editing through create guest sends no end date; moving it is
  // left to renew.
  EXPECT_TRUE(edit.end_date().empty());
  EXPECT_EQ(edit.email().prefix(), "gerda.gast");
  fx::CreateGuestMessage made;
  ASSERT_TRUE(sent[2].request().UnpackTo(&made));
  EXPECT_EQ(made.last_name(), "Imhof & Co");
  EXPECT_EQ(made.host(), settings().guestHost);
  EXPECT_EQ(made.notification(), fx::GUEST_AND_TECHNICAL_CONTACT);
  EXPECT_EQ(made.end_date(), "31.12.2027");
  EXPECT_EQ(made.email().domain(), "example.org");

  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[0].To, "gerda.gast@example.org");
  EXPECT_EQ(mails[0].Subject, "[MORNA] Guest Account Created");
  // Position 0 means the mail starts with this text. Ida is gst1003 because Hans took gst1002
  // before her, and the "&" of her name arrives as "&amp;".
  EXPECT_EQ(mails[2].Message.find("Hallo Ida Imhof &amp; Co: gst1003 / "), 0u) << mails[2].Message;
  // The password of the mail is the one the service got, for both directories.
  EXPECT_NE(mails[2].Message.find(made.ldap_password() + " / " + made.ldap_password()),
            std::string::npos);
  EXPECT_EQ(made.ldap_password().size(), 32u);
  EXPECT_EQ(made.ldap_password(), made.active_directory_password());
  EXPECT_EQ(text.find(made.ldap_password()), std::string::npos) << "no password on screen";
}

// Only a line that is exactly "y" counts as consent. "yes", "Y", "y" with a carriage return and
// the end of the input are all taken as a no.
TEST_F(GuestCommands, AnswersOtherThanYChangeNothingOrSkip) {
  struct Case {
    std::string answers;
    // How many requests this case alone adds to the queue.
    std::size_t requests;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"n\n", 0, "Aborting guest account creation - no guest accounts were edited.\n"},
      {"y\r\n", 0, "Aborting guest account creation - no guest accounts were edited.\n"},
      {"", 0, "Aborting guest account creation - no guest accounts were edited.\n"},
      {"y\ny\ngst1001\nyes\nY\n", 0,
       "skipping user\nThe file contains a total of 2 guest accounts.\n"
       "Do you want to create these now? [y]\n"
       "Aborting guest account creation - no guest accounts were created.\n"},
      // A carriage return stays part of the typed name, which then names no account.
      {"y\ny\ngst1001\r\ny\nn\n", 0, "The account gst1001\\r is not the account of "},
      // A typo naming someone else's account never reaches their password.
      {"y\ny\ngst1050\ny\nn\n", 0,
       "The account gst1050 is not the account of gerda.gast@example.org; skipping user\n"},
      {"y\nn\ny\ny\nn\nn\n", 1,
       "Skipping user\nNow creating guest account for user: Ida Imhof & Co\n"},
  };
  // The cases share one directory, so an account created by one would be found by those after it.
  // The case that creates Hans therefore stands last.
  for (const auto& c : cases) {
    StringConsole* out = nullptr;
    provisioning.setScript({fx::FINISHED});
    // Earlier cases may have left requests in the queue, so only the growth is compared.
    const auto before = requests().size();
    ASSERT_FALSE(create(kThreeGuests, c.answers, &out)) << c.answers;
    EXPECT_EQ(requests().size() - before, c.requests) << c.answers;
    EXPECT_NE(out->output().find(c.expected), std::string::npos) << c.answers << out->output();
  }
}

// Names from a file are printed in questions and messages, where raw control characters could
// drive the terminal. The cases cover escape and bell, carriage return, NUL, and U+009B, which
// takes two bytes in UTF-8.
TEST_F(GuestCommands, ControlCharactersFromTheFileAreShownEscaped) {
  // The row with the NUL needs its length of 50 spelled out, as a plain literal would end at the
  // NUL. The last row is split after \x9b because a hex escape would otherwise swallow the digit 2
  // that follows.
  const struct {
    std::string row, shown;
  } cases[] = {
      {"\"Eve\x1b]0;pwned\x07\",Gast,,eve@example.org,01.01.2027,31.12.2027,\n",
       "Eve\\x1b]0;pwned\\x07"},
      {"\"Mal\rlory\",Gast,,mal@example.org,01.01.2027,31.12.2027,\n", "Mal\\rlory"},
      {std::string("Nu\0l,Gast,,nul@example.org,01.01.2027,31.12.2027,\n", 50), "Nu\\x00l"},
      {"Csi,\"Gast\xc2\x9b"
       "2J\",,csi@example.org,01.01.2027,31.12.2027,\n",
       "Gast\\u009b2J"},
  };
  for (const auto& c : cases) {
    StringConsole* out = nullptr;
    create(c.row, "n\n", &out);
    const std::string text = out->output();
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    // Read as unsigned char because the bytes of UTF-8 text from 0x80 up would be negative in a
    // signed char and fail the comparison.
    for (unsigned char ch : text)
      EXPECT_TRUE(ch >= 0x20 || ch == '\n') << "raw control character " << int(ch) << " in\n"
                                            << text;
    // Both bytes of U+009B are above 0x20, so the loop over single bytes cannot catch it.
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  }
}

// Validation covers the whole file before the directory is asked, and the directory is asked
// before the service gets a request. Each case fails at one of these steps and must leave the
// queue empty.
TEST_F(GuestCommands, BadInputOrAFailedSearchStopsBeforeAnyChange) {
  struct Case {
    std::string rows;
    bool failSearch;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Al,Gast,,al@example.org,,,\n", false,
       "line 2: key first_name, value \"Al\": Key: 'GuestAccountData.FirstName' Error:Field "
       "validation for 'FirstName' failed on the 'min' tag"},
      {"Alice,Abcdefghijklmnopqrstu,,al@example.org,,,\n", false, "failed on the 'max' tag"},
      {"Alice,Gast,,\"al@example.org\nBcc: x@example.org\",,,\n", false,
       "failed on the 'email' tag"},
      {"Alice,\"Gast,,al@example.org,,,\n", false, "the quoted field is never closed"},
      {kThreeGuests, true, "Server is unavailable"},
  };
  for (const auto& c : cases) {
    accounts.failSearches = c.failSearch;
    accounts.connects = 0;
    StringConsole* out = nullptr;
    // There are more answers than needed, so a run that wrongly went on would not be stopped by a
    // missing "y" and its requests would show.
    EXPECT_TRUE(create(c.rows, "y\ny\ny\ny\ny\ny\ny\n", &out)) << c.rows;
    EXPECT_NE(out->output().find(c.expected), std::string::npos) << out->output();
    EXPECT_TRUE(requests().empty());
    // The case with the failing search has to connect in order to fail, so it is left out of this
    // check.
    if (!c.failSearch) {
      EXPECT_EQ(accounts.connects, 0) << "no directory search before validation";
    }
  }
  // Searches work again here, so the removed template is the only thing left that can stop the
  // run.
  accounts.failSearches = false;
  std::filesystem::remove(work / "templates/created-guest.txt");
  StringConsole* out = nullptr;
  EXPECT_TRUE(create(kThreeGuests, "y\n", &out));
  EXPECT_NE(out->output().find("templates/created-guest.txt"), std::string::npos);
  EXPECT_TRUE(requests().empty()) << "a missing mail template stops before the first account";
}

// A failed mail does not stop the run: the remaining guests are still created, and the process
// ends with status 1 only after the affected ones have been listed.
TEST_F(GuestCommands, GuestsWhoseMailFailedAreNamedAtTheEnd) {
  failMail = true;
  StringConsole* out = nullptr;
  // Drops Gerda's row, leaving the two guests that have no account yet.
  const std::string twoNew = kThreeGuests.substr(kThreeGuests.find('\n') + 1);
  EXPECT_TRUE(create(twoNew, "y\ny\ny\ny\ny\ny\n", &out));
  EXPECT_EQ(requests().size(), 2u) << "the second guest is made although the first mail failed";
  const std::string text = out->output();
  EXPECT_NE(text.find("SMTP refused the recipient hans.huber@example.org\n"), std::string::npos)
      << text;
  // The list must be the last output, with the address and the new account name of each guest,
  // since those are needed to edit them in another run.
  EXPECT_TRUE(
      text.ends_with("These guests got no confirmation mail; edit them in a new run to "
                     "send new credentials:\n  hans.huber@example.org (gst1002)\n"
                     "  ida.imhof@example.org (gst1003)\n"))
      << text;
}

// The new account's name is learned by searching for the address afterwards. With two hits it
// cannot be told which one was just made, so the run fails and no mail goes out.
TEST_F(GuestCommands, SeveralAccountsForTheAddressAfterCreationAreAFailureNotAGuess) {
  StringConsole* out = nullptr;
  // Two accounts hold the address once the request has run.
  provisioning.setExecutor([this](const fx::RequestInformationMessage&) {
    // Replaces the executor of SetUp, so these two are the only accounts added for the address.
    accounts.add("gst1099", "hans.huber@example.org");
    accounts.add("gst1100", "hans.huber@example.org");
    return std::optional<std::string>();
  });
  EXPECT_TRUE(create("Hans,Huber,,hans.huber@example.org,,,\n", "y\ny\ny\ny\n", &out));
  EXPECT_TRUE(out->output().ends_with(
      "Found 2 accounts for hans.huber@example.org after creating its guest account; check them in "
      "the account directory.\n"))
      << out->output();
  EXPECT_TRUE(mails.empty());
}

// Runs renew; true when it ended the process.
bool renew(GuestCommands& t, const std::string& file, const std::string& user,
           const std::string& date, const std::string& answers, std::string& output) {
  // This console is local, unlike the one in create, so its text is copied out before the function
  // returns.
  StringConsole console(answers);
  GuestIo guestIo = t.io(console);
  bool stopped = false;
  try {
    renewGuests(guestIo, file, user, date);
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.status, 1);
    stopped = true;
  }
  // Reached after a normal end and after a ProcessExit alike, so messages of a failed run can be
  // checked too.
  output = console.output();
  return stopped;
}

TEST_F(GuestCommands, RenewMovesOnlyTheEndDate) {
  std::string out;
  ASSERT_FALSE(renew(*this, "", "gst1001", "31.12.2027", "y\n", out)) << out;
  EXPECT_EQ(out,
            "Do you want to extend the life time of guest: gst1001 until 31.12.2027? [y]\n"
            "Guests can only be extend one year into the future!\n"
            "Successfully renewed guest gst1001 until 31.12.2027\n");
  ASSERT_EQ(requests().size(), 1u);
  fx::EditGuestMessage m;
  ASSERT_TRUE(requests()[0].request().UnpackTo(&m));
  fx::EditGuestMessage expected;
  expected.set_kelid("gst1001");
  expected.set_end_date("31.12.2027");
  // Comparing the serialized messages shows that nothing but the name and the end date was set; a
  // stray quota or address would make them differ.
  EXPECT_EQ(m.SerializeAsString(), expected.SerializeAsString()) << m.DebugString();

  // A file wins over the options; "no" skips.
  ferroxtest::spit(work / "renew.csv",
                   "kelid,validUntil\ngst1050,30.06.2027\ngst1001,30.06.2027\n");
  // The options are unusable on purpose: "xx" is no date and would end the run if it were read.
  // The answers skip gst1050 and accept gst1001.
  ASSERT_FALSE(renew(*this, work / "renew.csv", "gst9999", "xx", "n\ny\n", out)) << out;
  EXPECT_NE(out.find("Skipping guest.\n"), std::string::npos);
  // One request from the first renewal plus one from the file; the skipped guest sent none.
  ASSERT_EQ(requests().size(), 2u);
  ASSERT_TRUE(requests()[1].request().UnpackTo(&m));
  EXPECT_EQ(m.kelid(), "gst1001");
  EXPECT_EQ(m.end_date(), "30.06.2027");
}

TEST_F(GuestCommands, RenewStopsOnBadInputAmbiguousNamesAndRefusals) {
  struct Case {
    std::string file, user, date, message;
  };
  // The first row is good and the second is not, which shows that the dates of the whole file are
  // checked before the first guest is renewed.
  ferroxtest::spit(work / "bad-date.csv",
                   "kelid,validUntil\ngst1001,30.06.2027\ngst1050,2027-06-30\n");
  ferroxtest::spit(work / "broken.csv", "kelid,validUntil\n\"gst1001,30.06.2027\n");
  const std::vector<Case> cases = {
      {"", "gst1001", "", "Specify username / expiration data.\n"},
      {"", "", "31.12.2027", "Specify username / expiration data.\n"},
      {"", "gst1001", "31.02.2027",
       "Guest gst1001: the end date \"31.02.2027\" is not a day of the form DD.MM.YYYY\n"},
      {work / "bad-date.csv", "", "",
       "Guest gst1050: the end date \"2027-06-30\" is not a day of the form DD.MM.YYYY\n"},
      {work / "broken.csv", "", "", "Failed to read csv with error: file " + (work / "broken.csv")},
      {work / "missing.csv", "", "", "Failed to read csv with error: open "},
  };
  for (const auto& c : cases) {
    accounts.connects = 0;
    std::string out;
    EXPECT_TRUE(renew(*this, c.file, c.user, c.date, "y\ny\n", out)) << c.message;
    // Position 0 means that no question was printed before the message.
    EXPECT_EQ(out.find(c.message), 0u) << out;
    EXPECT_EQ(accounts.connects, 0) << "stopped before the directory: " << c.message;
  }
  EXPECT_TRUE(requests().empty());

  accounts.add("gst1001", "copy@example.org");  // two entries of one account name
  std::string out;
  EXPECT_TRUE(renew(*this, "", "gst1001", "31.12.2027", "y\n", out));
  // An account name must match exactly one entry. Two hits are refused with the same message as
  // none.
  EXPECT_EQ(out,
            "Error checking user against ldap: kelid accout for username gst1001 does not "
            "exist\n");
  EXPECT_TRUE(requests().empty());

  // The request is first waiting and then fails, so the refusal arrives while renew waits for the
  // result. gst1050 is used because gst1001 is ambiguous by now.
  provisioning.setScript({fx::ENQUEUED, fx::ERROR});
  EXPECT_TRUE(renew(*this, "", "gst1050", "31.12.2027", "y\n", out));
  EXPECT_TRUE(out.ends_with(
      "Failed to renew guest account for user: gst1050 with err Error adding users to group\n"))
      << out;
}

}  // namespace
}  // namespace ferroxctl::guest
