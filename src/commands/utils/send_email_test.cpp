// Notification mail through a real submission server (aiosmtpd with
// STARTTLS and AUTH), read back from the files it keeps.
#include "commands/utils/send_email.hpp"

#include <gtest/gtest.h>

#include "support/clock.hpp"
#include "testing/process.hpp"
#include "testing/smtp_sandbox.hpp"

namespace ferroxctl {
namespace {

using ferroxtest::mailBody;
using ferroxtest::mailHeader;
using ferroxtest::PrivateSmtp;

// RFC 2047 words back to text (UTF-8, base64 only, as we write them).
std::string decodeWords(const std::string& value) {
  // Each word is found by its ten-character opening, and its payload runs to the next "?=", which
  // cannot occur inside base64 text. Whatever stands outside the words, such as the line break and
  // blank of a fold, is dropped, so a value without encoded words comes back as an empty string.
  std::string out;
  size_t i = 0;
  while ((i = value.find("=?UTF-8?B?", i)) != std::string::npos) {
    size_t end = value.find("?=", i + 10);
    std::string b64 = value.substr(i + 10, end - i - 10);
    // Wrapping the payload as the body of a small message lets mailBody do the base64 decoding
    // here too.
    std::string content = "Content-Transfer-Encoding: base64\r\n\r\n" + b64;
    out += mailBody(content);
    i = end + 2;
  }
  return out;
}

// Ties a test to one private server. A test calls use() before it sends, because the server's
// address comes from the process-wide settings and the credentials from the server itself;
// TearDown restores the built-in settings so that the next test does not inherit them.
class SendEmailTest : public ::testing::Test {
 protected:
  void use(const PrivateSmtp& server) {
    setSettings(server.settings());
    // Replaces the whole account, so a test that changes a field of it must do so after this call.
    account = {server.info().from, server.info().username, server.info().password};
  }
  void TearDown() override { setSettings(Settings::builtIn()); }
  SmtpAccount account;
  // Saturday, 2 January 2027, 03:04:05.678 UTC.
  FakeClock clock{std::chrono::sys_days{std::chrono::year{2027} / 1 / 2} + std::chrono::hours(3) +
                  std::chrono::minutes(4) + std::chrono::milliseconds(5678)};
};

TEST(HeaderText, AsciiStaysAndOtherTextBecomesWholeCharacterWords) {
  EXPECT_EQ(encodeHeaderText("[MORNA] Mailbox Created"), "[MORNA] Mailbox Created");
  std::string text = "Grüße aus Köln – Postfach für Jürgen Müller-Lüdenscheidt, Ärztin & Öko";
  std::string encoded = encodeHeaderText(text);
  EXPECT_EQ(decodeWords(encoded), text);
  size_t start = 0;
  // Walks the folded words: each ends at CRLF plus blank, three characters that the next start
  // skips. The last word has no fold behind it, so the loop is entered once more with end at npos
  // and leaves through the break.
  for (size_t end;
       (end = encoded.find("\r\n ", start)) != std::string::npos || start < encoded.size();) {
    std::string word =
        encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // RFC 2047 allows an encoded word 75 characters at most, its delimiters included.
    EXPECT_LE(word.size(), 75u) << word;
    EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u);
    std::string piece = decodeWords(word);
    ASSERT_FALSE(piece.empty());
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 exactly
    // when the word before was cut inside a character. The two bytes of "ü", 0xC3 0xBC, must
    // therefore share a word.
    EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80)
        << "a word starts inside a character";
    if (end == std::string::npos) break;
    start = end + 3;
  }
  // CR and LF are not printable, so this pure ASCII text is encoded as well and the line break
  // cannot start a header of its own.
  EXPECT_EQ(encodeHeaderText("line\r\nBcc: x@y"), "=?UTF-8?B?bGluZQ0KQmNjOiB4QHk=?=");
}

TEST_F(SendEmailTest, DeliversOverStartTlsWithAuthAndTheBlindCopyOnlyInTheEnvelope) {
  PrivateSmtp server;
  use(server);
  std::string body = "Hallo Jürgen,\ndein Postfach ist da.\n";
  ASSERT_TRUE(SendEmail(account, {"jdoe@kel.example", "Grüße von MORNA", body}, clock));
  auto mails = server.info().mails();
  ASSERT_EQ(mails.size(), 1u);
  const auto& m = mails[0];
  EXPECT_EQ(m["mail_from"], "it@morna.example");
  // The envelope names the recipient first and the sender second; the sender's copy shows up here
  // and, as the empty Bcc below confirms, not in the headers.
  EXPECT_EQ(m["rcpt_tos"], nlohmann::json({"jdoe@kel.example", "it@morna.example"}));
  EXPECT_EQ(m["login"], "test-mailer");
  std::string content = m["content"];
  EXPECT_EQ(mailHeader(content, "From"), "it@morna.example");
  EXPECT_EQ(mailHeader(content, "To"), "jdoe@kel.example");
  EXPECT_EQ(mailHeader(content, "Reply-To"), settings().itSupportAddress);
  EXPECT_EQ(mailHeader(content, "Bcc"), "");
  EXPECT_EQ(decodeWords(mailHeader(content, "Subject")), "Grüße von MORNA");
  EXPECT_EQ(mailHeader(content, "Content-Type"), "text/plain; charset=UTF-8");
  // The clock stands at 5678 ms past the minute, and the header keeps whole seconds, hence 05.
  EXPECT_EQ(mailHeader(content, "Date"), "Sat, 02 Jan 2027 03:04:05 +0000")
      << "dated by the clock the session is handed";
  EXPECT_EQ(mailBody(content), body);
}

// The mails of a run go over one connection; each is whole and on its own
// (its recipient, its subject), and the next session connects anew.
TEST_F(SendEmailTest, OneSessionSendsItsMailsOverOneConnection) {
  PrivateSmtp server;
  use(server);
  {
    // The inner block ends the session, and with it the connection, before the single mail below
    // is sent.
    SmtpSession session(account, clock);
    for (const char* to : {"a@kel.example", "b@kel.example", "c@kel.example"})
      ASSERT_TRUE(session.Send({to, std::string("for ") + to, "body"})) << to;
  }
  ASSERT_TRUE(SendEmail(account, {"d@kel.example", "alone", "body"}, clock));
  auto mails = server.info().mails();
  ASSERT_EQ(mails.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    // Rebuilds the recipients in sending order: i = 1 gives 'a' + 1, the b address.
    std::string to = std::string(1, static_cast<char>('a' + i)) + "@kel.example";
    EXPECT_EQ(mails[i]["rcpt_tos"], nlohmann::json({to, "it@morna.example"}));
    EXPECT_EQ(mailHeader(mails[i]["content"], "Subject"), "for " + to);
    EXPECT_EQ(mails[i]["login"], "test-mailer");
    // The peer identifies the client's end of the connection, so equal values mean that the mails
    // shared one.
    EXPECT_EQ(mails[i]["peer"], mails[0]["peer"]) << "mail " << i << " came on a new connection";
  }
  EXPECT_NE(mails[3]["peer"], mails[0]["peer"]);
}

// The server is running and would accept a proper mail, so the empty mail list at the end shows
// that the refusals came from the sending side or never got as far as a delivery.
TEST_F(SendEmailTest, RefusesBeforeConnectingWhatCouldChangeTheMessage) {
  PrivateSmtp server;
  use(server);
  SmtpAccount noPassword = account;
  noPassword.Password.clear();
  EXPECT_EQ(
      SendEmail(noPassword, {"jdoe@kel.example", "s", "b"}, clock).error().message,
      "One of smtpUser, smtpPassword, smtpFromEmailAddress is not defined in the config file.\n");
  // In turn: a blank, a line break that would add a header, angle brackets, a second address after
  // a comma, and a name without a domain.
  for (std::string to : {"j doe@kel.example", "jdoe@kel.example\r\nBcc: x@evil.example",
                         "<jdoe@kel.example>", "jdoe@kel.example,x@evil.example", "nobody"}) {
    EXPECT_FALSE(SendEmail(account, {to, "s", "b"}, clock)) << to;
  }
  EXPECT_FALSE(SendEmail(account, {"jdoe@kel.example", "s\r\nBcc: x@evil.example", "b"}, clock));
  EXPECT_TRUE(server.info().mails().empty());
}

// Three servers fail at successive stages: no STARTTLS offered, a certificate from another
// authority, and a login the server rejects. None of them may end up with a mail.
TEST_F(SendEmailTest, RefusesServersThatCannotBeTrustedWithTheCredentials) {
  PrivateSmtp plain(PrivateSmtp::Tls::None);
  use(plain);
  auto r = SendEmail(account, {"jdoe@kel.example", "s", "b"}, clock);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("does not offer STARTTLS"), std::string::npos)
      << r.error().message;
  EXPECT_TRUE(plain.info().mails().empty());

  PrivateSmtp foreign(PrivateSmtp::Tls::OtherCa);
  use(foreign);
  EXPECT_FALSE(SendEmail(account, {"jdoe@kel.example", "s", "b"}, clock));
  EXPECT_TRUE(foreign.info().mails().empty());

  PrivateSmtp server;
  use(server);
  // Must follow use(), which has just filled in the right password.
  account.Password = "wrong";
  EXPECT_FALSE(SendEmail(account, {"jdoe@kel.example", "s", "b"}, clock));
  EXPECT_TRUE(server.info().mails().empty());
}

TEST_F(SendEmailTest, MailboxCreatedMailGoesToTheOwnerFromTheShippedTemplate) {
  PrivateSmtp server;
  use(server);
  entity::Mailbox m;
  m.Username = "abc-jdoe";
  m.PrimaryKelid = "jdoe";
  // The ampersand shows the escaping: the body must carry it as "&amp;".
  m.DisplayName = "Jane & Joe Doe (ABC)";
  m.Email = "jane.doe@abc.morna.example";
  m.EmailAliases = {"jdoe@abc.morna.example"};
  m.AdPassword = "ad-pass-1#";
  m.LdapPassword = "ldap-pass-2#";
  ASSERT_TRUE(SendMailboxCreatedConfirmationEmail(account, m, clock,
                                                  ferroxtest::requiredEnv("FERROXCTL_SOURCE_DIR")));
  auto mails = server.info().mails();
  ASSERT_EQ(mails.size(), 1u);
  std::string content = mails[0]["content"];
  // The recipient is built from PrimaryKelid and the institution's domain, not from the new
  // mailbox's own Email.
  EXPECT_EQ(mailHeader(content, "To"), "jdoe@" + settings().institutionMailDomain);
  EXPECT_EQ(mailHeader(content, "Subject"), "[MORNA] Mailbox Created");
  std::string body = mailBody(content);
  for (const char* expected :
       {"Jane &amp; Joe Doe (ABC)", "jane.doe@abc.morna.example", "jdoe@abc.morna.example",
        "abc-jdoe", "ad-pass-1#", "ldap-pass-2#", "Vereinsarbeit", "your work with MORNA"})
    EXPECT_NE(body.find(expected), std::string::npos) << expected;

  // A work directory with its own template takes the place of the shipped one. Its placeholder
  // names no field of the mailbox, so rendering fails before anything is sent and the server still
  // holds just the first mail.
  ferroxtest::TempDir work;
  ferroxtest::spit(work / "templates/created-mailbox.txt", "Hello {{Nickname}}\n");
  auto r = SendMailboxCreatedConfirmationEmail(account, m, clock, work.path());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("Nickname"), std::string::npos);
  EXPECT_EQ(server.info().mails().size(), 1u);
}

}  // namespace
}  // namespace ferroxctl
