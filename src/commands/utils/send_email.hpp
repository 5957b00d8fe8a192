#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "entity/records.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class Clock;

/// One mail to send.
struct SendEmailData {
  std::string To;
  std::string Subject;
  std::string Message;  // plain text, UTF-8
};

/// The account mails are sent with: the configuration keys
/// smtpFromEmailAddress, smtpUser and smtpPassword.
struct SmtpAccount {
  std::string FromAddress;
  std::string User;
  std::string Password;
};

/// The message as it goes on the wire (CRLF line ends): From (address only),
/// Reply-To (the IT support address), To, Subject (MIME encoded words when not
/// ASCII), Date (`now`, in UTC), Message-ID, a UTF-8 plain-text body in base64.
/// The blind copy to the sender is an envelope recipient only, never a header.
std::string buildEmailMessage(const SmtpAccount& account, const SendEmailData& mail,
                              std::chrono::system_clock::time_point now);

/// `text` as a header value: itself when printable ASCII, else RFC 2047
/// encoded words (UTF-8, base64) of whole characters, folded between words.
std::string encodeHeaderText(const std::string& text);

/// The mails of one run on one connection to the mail submission server: the
/// first Send connects (STARTTLS, AUTH), the later ones go over the same
/// connection while the server keeps it open, and a connection the server has
/// closed is opened again. Mails sent from several threads take turns. Each
/// mail is logged to `calls` with its recipient and result (never its text).
class SmtpSession {
 public:
  /// Mails are dated by `clock`.
  SmtpSession(SmtpAccount account, Clock& clock, CallLog& calls = noCallLog());
  ~SmtpSession();
  SmtpSession(const SmtpSession&) = delete;
  SmtpSession& operator=(const SmtpSession&) = delete;

  /// Sends `mail` through the mail submission server (settings) with
  /// STARTTLS, the server's certificate and host name checked, then AUTH as
  /// the account; the recipients are `mail.To` and the sender (blind copy). A
  /// server that offers no STARTTLS is refused before the credentials are
  /// sent. Fails without any connection when a key of the account is empty,
  /// or when the recipient or subject could change the message's headers.
  Result<void> Send(const SendEmailData& mail);

 private:
  SmtpAccount account_;
  Clock& clock_;
  CallLog& calls_;
  std::mutex mutex_;
  void* curl_ = nullptr;  // the handle that keeps the connection
};

/// `mail` on a connection of its own (SmtpSession::Send).
Result<void> SendEmail(const SmtpAccount& account, const SendEmailData& mail, Clock& clock);

/// Renders "templates/created-mailbox.txt" below `workDir` (empty: the
/// working directory) with the mailbox's fields (by field name; values
/// HTML-escaped, an unknown name an error) and sends it to the owner
/// (`PrimaryKelid` at the institution's mail domain) with the subject
/// "[MORNA] Mailbox Created".
Result<void> SendMailboxCreatedConfirmationEmail(SmtpSession& session,
                                                 const entity::Mailbox& mailbox,
                                                 const std::string& workDir = "");
/// The same on a connection of its own.
Result<void> SendMailboxCreatedConfirmationEmail(const SmtpAccount& account,
                                                 const entity::Mailbox& mailbox, Clock& clock,
                                                 const std::string& workDir = "");

}  // namespace ferroxctl
