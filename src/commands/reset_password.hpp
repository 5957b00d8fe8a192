#pragma once

#include <string>
#include <vector>

#include "commands/command_context.hpp"
#include "commands/mailbox/crud.hpp"
#include "commands/utils/send_email.hpp"
#include "support/call_log.hpp"
#include "support/error.hpp"

namespace ferroxctl {

class Console;
class KelUserManager;

struct ResetPasswordOptions {
  bool doNotSendEmails = false;
  bool doNotBlockOnFerrox = false;
  SmtpAccount smtp;
  std::string workDir;  // where templates/ lies; empty: the working directory
  /// The mailboxes whose owners were not mailed their passwords (sync
  /// mailbox's file): an account's row there names the new passwords until
  /// its owner has them, and is gone once they are mailed or, without
  /// mails, written to the output file.
  std::string pendingPasswordFile = mailbox::kPendingPasswordFile;
  /// Where the owners' mails are logged.
  CallLog* calls = &noCallLog();
};

/// New LDAP and directory passwords for each account: every mailbox is read
/// and every password generated first, then all of them are written to
/// "tmp/reset-password-output.csv" (owner-only) before the first change;
/// then each account's passwords are set and its owner is mailed. Until the
/// owner's mail is accepted, they are also pending in the pending password
/// file, so a kill or a failed mail leaves them named for the next run. The
/// mails are dated by `clock`.
Result<void> ResetPasswords(KelUserManager& users, const std::vector<std::string>& accounts,
                            const ResetPasswordOptions& options, Console& console, Clock& clock);

/// `reset-password ACCOUNT…`.
Result<void> resetPasswordCommand(CommandContext& ctx);

}  // namespace ferroxctl
