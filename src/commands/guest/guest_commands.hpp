#pragma once

// `create guest` and `renew`: interactive commands over the account
// directory, the provisioning service and, for new credentials, mail.

#include <functional>
#include <memory>
#include <string>

#include "commands/command_context.hpp"
#include "commands/guest/guest_data.hpp"
#include "commands/utils/send_email.hpp"
#include "manager/directory.hpp"
#include "servis/morna/ferroxapi/client.hpp"
#include "support/error.hpp"

namespace ferroxctl::guest {

/// What the guest commands talk to; the command bodies fill it with the real
/// connections, tests with their own.
struct GuestIo {
  Console& console;
  std::function<Result<std::unique_ptr<DirectoryConnection>>()> connectDirectory;
  /// The provisioning client (the factory ends the process when it cannot).
  std::function<std::unique_ptr<FerroxapiClient>()> provisioning;
  std::function<Result<void>(const SendEmailData&)> sendMail;
  /// Waiting for provisioning requests (console and clock of the run).
  FerroxWait wait;
  /// Where "templates/created-guest.txt" is looked up ("" = working directory).
  std::string workDir;
};

/// The confirmation mail of a guest: "templates/created-guest.txt" rendered
/// with the record (values HTML-escaped, an unknown name an error).
Result<SendEmailData> renderGuestConfirmationEmail(const std::string& workDir,
                                                   const GuestAccountData& guest);

/// Asks, then renders and sends the confirmation mail. Errors of rendering or
/// sending are returned (the caller reports them).
Result<void> HandleGuestConfirmationEmail(GuestIo& io, const GuestAccountData& guest);

/// `create guest` with the guests of `fileName`. Ends the process with status
/// 1 (through exitProcess) after printing what failed.
void createGuests(GuestIo& io, const std::string& fileName, bool verbose);

/// `renew`: the renewals of `fileName`, or the one of `username` and
/// `expirationDate`. Ends the process with status 1 after printing what
/// failed; every end date is checked before anything is asked or changed.
void renewGuests(GuestIo& io, const std::string& fileName, const std::string& username,
                 const std::string& expirationDate);

/// The command bodies over the real connections: the account directory
/// (keys ldapBindUser, ldapBindPassword), the provisioning service (option
/// address) and, for create guest, mail (keys smtpFromEmailAddress, smtpUser,
/// smtpPassword).
Result<void> createGuestCommand(CommandContext& ctx);
Result<void> renewCommand(CommandContext& ctx);

}  // namespace ferroxctl::guest
