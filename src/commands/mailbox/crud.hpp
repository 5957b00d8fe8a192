#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "commands/utils/send_email.hpp"
#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl {
class Clock;
class Console;
class KelUserManager;
}  // namespace ferroxctl

namespace ferroxctl::mailbox {

/// What the password file and the mail show for a mailbox password that was
/// not set (the provisioning service, which alone sets it, was not used).
inline constexpr const char* kMailboxPasswordNotSet =
    "(not set: the provisioning service was not used; ask the IT team)";

/// Where the passwords of mailboxes whose owners were not (yet) mailed them
/// are kept, below the working directory.
inline constexpr const char* kPendingPasswordFile = "tmp/pending_mailbox_passwords.csv";

/// One row of the password file.
struct MailboxExportData {
  std::string PrimaryKelid, MailboxKelid, MailboxPassword, LdapPassword;
};

/// Puts `m`'s row into the password file at `path` (replacing an earlier row
/// of the same mailbox, appended last) and writes the file atomically,
/// readable and writable by its owner only, also when it existed.
Result<void> RecordMailboxPasswords(const std::string& path, const entity::Mailbox& m);
/// Drops the row of mailbox `username` from the password file at `path`.
Result<void> ForgetMailboxPasswords(const std::string& path, const std::string& username);
/// ForgetMailboxPasswords, telling `console` when it fails: the owner has
/// the passwords by then, so a row left behind only means a stale reminder.
void ForgetMailboxPasswordsOrSay(Console& console, const std::string& path,
                                 const std::string& username);
/// The mailboxes the password file at `path` holds rows of (none when it is missing).
std::vector<std::string> MailboxesWithPendingPasswords(const std::string& path);
/// What the operator is told of a mailbox whose passwords are recorded in
/// `path` but not (known to be) mailed to its owner: where they are and what to run.
std::string PendingPasswordsNotice(const std::string& path, const std::string& username);

/// The change operations of mailboxes: personas, the LDAP service, the
/// mailbox itself, passwords, the password file and the owner's mail.
class Crud : public syncer::Crud {
 public:
  struct Options {
    bool sendEmailForNewMailboxes = true;
    bool outputPasswordsOfNewMailboxes = false;
    std::string outputPasswordFile = "tmp/created_mailboxes.csv";
    /// Every password is written here before it is set, and removed once the
    /// owner's mail was accepted (or the password file keeps it for good).
    std::string pendingPasswordFile = kPendingPasswordFile;
    SmtpAccount smtp;
    std::string workDir;  // where templates/ lies; empty: the working directory
    /// False under --doNotUseFerroxApi: the mailbox password, which only the
    /// provisioning service sets, is then left unset, and the password file
    /// and the mail say so instead of showing a password that opens nothing.
    bool provisioningServiceAllowed = true;
    /// Where the owners' mails are logged.
    CallLog* calls = &noCallLog();
  };
  Crud(KelUserManager& users, Options options, Console& console, Clock& clock)
      : users(users),
        options(std::move(options)),
        mail(std::make_shared<SmtpSession>(this->options.smtp, clock, *this->options.calls)),
        console(console),
        clock(clock) {}
  Result<void> Create(entity::ResourceData& record) override;
  Result<void> Update(const std::string& id, entity::ResourceData& record) override;
  Result<void> Delete(const std::string& id, entity::ResourceData& record) override;

 private:
  Result<void> ensureMailbox(const entity::Mailbox& m);
  Result<void> recordPending(const entity::Mailbox& m);
  void forgetPending(const entity::Mailbox& m);
  KelUserManager& users;
  Options options;
  std::shared_ptr<SmtpSession> mail;  // one connection for the mails of the run
  std::mutex passwordFile;            // the changes of a parallel run record in turn
  Console& console;
  Clock& clock;
};

}  // namespace ferroxctl::mailbox
