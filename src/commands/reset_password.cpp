#include "commands/reset_password.hpp"

#include <fmt/format.h>

#include "commands/factories.hpp"
#include "commands/options.hpp"
#include "commands/utils/mailbox_csv.hpp"
#include "commands/utils/password.hpp"
#include "manager/kel_user_manager.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"

namespace ferroxctl {
namespace {

// A bare file name; the error messages put tmp/ in front of it.
constexpr const char* kOutputFile = "reset-password-output.csv";

// Keeps empty parts and returns at least one: "abc-jdoe" gives "abc" and "jdoe", "jdoe" gives one
// part, "a-b-c" three.
std::vector<std::string> splitAtDashes(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '-')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

Result<void> ResetPasswords(KelUserManager& users, const std::vector<std::string>& accounts,
                            const ResetPasswordOptions& options, Console& console, Clock& clock) {
  std::vector<entity::Mailbox> records;
  for (const auto& account : accounts) {
    console.out() << "Processing user: " << account << "\n";
    auto mailbox = users.GetMailbox(account);
    if (!mailbox) return fail("Failed to retrieve mailbox: {}\n", mailbox.error().message);
    if (!*mailbox)
      return fail(
          "Failed to retrieve mailbox: the account {} has no mailbox; nothing was written or "
          "changed.\n",
          account);
    if ((*mailbox)->Email.empty())
      return fail(
          "Failed to retrieve mailbox: the answer for {} names no mail address; nothing was "
          "written or changed.\n",
          account);
    entity::Mailbox m = std::move(**mailbox);
    m.Username = account;
    auto parts = splitAtDashes(account);
    if (parts.size() == 2) {
      m.OrgKey = parts[0];
      m.PrimaryKelid = parts[1];
    } else {
      console.out() << "This is not a morna org mailbox.\n";
      if (!options.doNotSendEmails)
        return fail("Do not know where to send emails to, since this is not an org mailbox.\n");
    }
    auto ldap = GenerateKELPassword();
    if (!ldap) return std::unexpected(ldap.error());
    auto ad = GenerateKELPassword();
    if (!ad) return std::unexpected(ad.error());
    m.LdapPassword = std::move(*ldap);
    m.AdPassword = std::move(*ad);
    records.push_back(std::move(m));
  }
  if (auto w = WriteMailboxDataToCsv(kOutputFile, records); !w) return w;
  std::vector<std::string> changed;
  SmtpSession mail(options.smtp, clock,
                   *options.calls);  // one connection for all the owners' mails
  auto setSoFar = [&] {
    return changed.empty() ? std::string()
                           : fmt::format("The new passwords of {} are set (see tmp/{}).\n",
                                         fmt::join(changed, ", "), kOutputFile);
  };
  for (const auto& m : records) {
    // Pending until the owner has them, as a new mailbox's are: the output
    // file is replaced by the next run, this row stays until the mail.
    if (!options.doNotSendEmails)
      if (auto r = mailbox::RecordMailboxPasswords(options.pendingPasswordFile, m); !r)
        return fail("Failed to record the passwords of {} before setting them: {}\n{}", m.Username,
                    r.error().message, setSoFar());
    if (auto r = users.UpdatePasswords(m.Username, m.LdapPassword, m.AdPassword,
                                       !options.doNotBlockOnFerrox);
        !r)
      return fail("Failed to reset password: {}\n{}", r.error().message, setSoFar());
    changed.push_back(m.Username);
    if (!options.doNotSendEmails)
      if (auto r = SendMailboxCreatedConfirmationEmail(mail, m, options.workDir); !r)
        return fail("Failed to send confirmation email: {}\n{}", r.error().message, setSoFar());
    // The owner has them, or the operator has them in the output file: an
    // earlier reminder of this mailbox names passwords that no longer work.
    mailbox::ForgetMailboxPasswordsOrSay(console, options.pendingPasswordFile, m.Username);
  }
  return {};
}

Result<void> resetPasswordCommand(CommandContext& ctx) {
  auto users = getKelUserManager(ctx);
  ResetPasswordOptions o;
  o.doNotSendEmails = ctx.options.doNotSendEmails;
  o.doNotBlockOnFerrox = ctx.options.doNotBlockOnFerrox;
  o.smtp = {ctx.config.get("smtpFromEmailAddress"), ctx.config.get("smtpUser"),
            ctx.config.get("smtpPassword")};
  o.calls = &ctx.calls;
  return ResetPasswords(*users, ctx.args, o, ctx.console, ctx.clock);
}

}  // namespace ferroxctl
