#include "commands/mailbox/crud.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "commands/mailbox/processing_state.hpp"
#include "manager/kel_user_manager.hpp"
#include "openapi/iam/models.hpp"
#include "support/clock.hpp"
#include "support/console.hpp"
#include "support/csv.hpp"
#include "support/csv_writer.hpp"
#include "support/files.hpp"
#include "support/settings.hpp"
#include "support/text.hpp"

namespace ferroxctl::mailbox {
namespace {

bool hasService(const entity::KelUser& u, const std::string& name) {
  return std::find(u.Services.begin(), u.Services.end(), name) != u.Services.end();
}

// The order matters: rows are built in it, the mailbox name is looked up as the second cell, and
// new rows list their values to match.
const std::vector<std::string> kPasswordColumns = {"primary_kelid", "mailbox_kelid",
                                                   "mailbox_password", "ldap_password"};

// The rows the file holds, by kPasswordColumns (a column it lacks reads as
// empty); none when there is no file or it is empty. A file that is no CSV
// is not written over: it may hold the only copy of earlier passwords.
Result<std::vector<std::vector<std::string>>> recordedPasswords(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  auto text = readFile(path);
  if (!text || text->empty()) return rows;
  auto csv = parseCsv(*text, path);
  if (!csv) return std::unexpected(csv.error());
  for (const auto& recorded : csv->rows) {
    std::vector<std::string> row;
    for (const auto& column : kPasswordColumns) {
      auto at = std::find(csv->header.begin(), csv->header.end(), column);
      row.push_back(at != csv->header.end() ? recorded.cells[at - csv->header.begin()] : "");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<void> writePasswordRows(const std::string& path,
                               const std::vector<std::vector<std::string>>& rows) {
  std::string out = csvLine(kPasswordColumns);
  for (const auto& row : rows) out += csvLine(row);
  return writeFileAtomically(path, out, 0600);
}

}  // namespace

Result<void> RecordMailboxPasswords(const std::string& path, const entity::Mailbox& m) {
  auto rows = recordedPasswords(path);
  if (!rows) return std::unexpected(rows.error());
  std::erase_if(*rows, [&](const auto& row) { return row[1] == m.Username; });
  rows->push_back({m.PrimaryKelid, m.Username, m.AdPassword, m.LdapPassword});
  return writePasswordRows(path, *rows);
}

Result<void> ForgetMailboxPasswords(const std::string& path, const std::string& username) {
  auto rows = recordedPasswords(path);
  if (!rows) return std::unexpected(rows.error());
  const size_t before = rows->size();
  std::erase_if(*rows, [&](const auto& row) { return row[1] == username; });
  if (rows->size() == before) return {};
  return writePasswordRows(path, *rows);
}

void ForgetMailboxPasswordsOrSay(Console& console, const std::string& path,
                                 const std::string& username) {
  if (auto r = ForgetMailboxPasswords(path, username); !r)
    console.out() << fmt::format("Could not remove {} from {}: {}\n",
                                 escapeControlCharacters(username), path, r.error().message);
}

std::vector<std::string> MailboxesWithPendingPasswords(const std::string& path) {
  std::vector<std::string> names;
  auto rows = recordedPasswords(path);
  if (!rows) return names;
  for (const auto& row : *rows) names.push_back(row[1]);
  return names;
}

std::string PendingPasswordsNotice(const std::string& path, const std::string& username) {
  return fmt::format(
      "The owner of mailbox {0} has not been mailed its passwords; they are in {1}. Run "
      "`ferroxctl reset-password {0}` to set new ones and mail them.\n",
      escapeControlCharacters(username), path);
}

Result<void> Crud::ensureMailbox(const entity::Mailbox& m) {
  auto account = users.Get(m.Username);
  if (!account) return fail("Failed to load person {}\n", account.error().message);
  bool existed = account->has_value();
  if (!existed) {
    auto owner = users.Get(m.PrimaryKelid);
    if (!owner) return fail("Failed to get primary user: {}\n", owner.error().message);
    if (!*owner) return fail("Primary user for {} does not exist.\n", m.Username);
    iam::PersonaNew persona{
        .InitPasswd = m.LdapPassword, .Memo = m.KelUserBase::Description, .Username = m.Username};
    // The persona is made with a password: it is on disk before anything sets it.
    if (auto r = recordPending(m); !r) return r;
    if (auto r = users.AddPersona(m.PrimaryKelid, persona); !r)
      return fail("Failed to create new person on user: {}\n", r.error().message);
    account = users.Get(m.Username);
    if (!account) return fail("Failed to load user after creation: {}\n", account.error().message);
    if (!*account) return fail("User does {} does not exist but it should.\n", m.Username);
  }
  if (!hasService(**account, "LDAP"))
    if (auto r = users.GrantService(m.Username, "LDAP"); !r)
      return fail("Failed to add LDAP service to user: {}\n", r.error().message);
  if (hasService(**account, "Mailbox")) {
    console.out() << fmt::format("Mailbox {} for user {} already exists, continue.\n", m.Username,
                                 m.PrimaryKelid);
    if (existed) return {};
  } else {
    if (auto r = users.CreateMailbox(m.Username, m); !r)
      return fail("Failed to create mailbox {}\n", r.error().message);
    clock.sleep(settingSeconds(settings().mailboxSettleSeconds));
  }
  // A new persona got only the LDAP password with it; the mailbox password the
  // owner is about to be sent is set here too, or it would open nothing. Only
  // the provisioning service sets it: without it, the owner is told which
  // password was not set.
  entity::Mailbox told = m;
  if (!options.provisioningServiceAllowed) {
    console.out() << "Setting the mailbox password of " << m.Username
                  << " could not be executed because execution types [ferrox-api] not "
                     "available.\n"
                  << std::flush;
    told.AdPassword = kMailboxPasswordNotSet;
  } else {
    console.out() << (existed ? "Need to reset the password of the user: now resetting password.\n"
                              : "Setting the mailbox password of the new persona.\n")
                  << std::flush;
    if (existed)
      if (auto r = recordPending(m); !r) return r;
    if (auto r = users.UpdatePasswords(m.Username, m.LdapPassword, m.AdPassword, true); !r)
      return fail("Failed to set ldap password: {}\n", r.error().message);
  }
  // The passwords are recorded before the mail goes out: a failed mail must
  // not take the only copy with it.
  if (options.outputPasswordsOfNewMailboxes) {
    std::lock_guard lock(passwordFile);
    if (auto r = RecordMailboxPasswords(options.outputPasswordFile, told); !r)
      return fail("Failed to write resulting mailbox to csv file: {}\n", r.error().message);
  }
  if (!options.sendEmailForNewMailboxes) {
    console.out() << "Sending out confirmation email was skipped\n";
    // Kept for good in the password file, or kept pending: never dropped.
    if (options.outputPasswordsOfNewMailboxes) forgetPending(m);
    return {};
  }
  console.out() << "Now sending out the confirmation email to the user\n";
  if (auto r = SendMailboxCreatedConfirmationEmail(*mail, told, options.workDir); !r) {
    console.out() << PendingPasswordsNotice(options.pendingPasswordFile, m.Username);
    return fail("Failed to send out confirmation email: {}\n", r.error().message);
  }
  forgetPending(m);
  return {};
}

Result<void> Crud::recordPending(const entity::Mailbox& m) {
  std::lock_guard lock(passwordFile);
  if (auto r = RecordMailboxPasswords(options.pendingPasswordFile, m); !r)
    return fail("Failed to record the passwords of {} before setting them: {}\n", m.Username,
                r.error().message);
  return {};
}

// The owner has the passwords (or the password file has them for good).
void Crud::forgetPending(const entity::Mailbox& m) {
  std::lock_guard lock(passwordFile);
  ForgetMailboxPasswordsOrSay(console, options.pendingPasswordFile, m.Username);
}

Result<void> Crud::Create(entity::ResourceData& record) {
  const auto& m = mailboxRecord(record);
  console.out() << fmt::format("Creating mailbox for user: {}\n", m.Username);
  return ensureMailbox(m);
}

Result<void> Crud::Update(const std::string& id, entity::ResourceData& record) {
  const auto& m = mailboxRecord(record);
  if (auto r = ensureMailbox(m); !r) return r;
  console.out() << fmt::format("Updating mailbox for user: {}\n", m.Username);
  auto current = users.GetMailbox(id);
  if (!current) return fail("Failed to get mailbox {}\n", current.error().message);
  if (!*current) return fail("Mailbox not exist, should not happen.\n");
  // Never shrink or strip: the desired addresses with the current ones, the larger quota.
  entity::Mailbox merged = m;
  // Addresses compare without case, as the directory compares them.
  auto held = [&](const std::string& a) {
    return equalsIgnoringCase(a, merged.Email) ||
           std::any_of(merged.EmailAliases.begin(), merged.EmailAliases.end(),
                       [&](const std::string& m) { return equalsIgnoringCase(m, a); });
  };
  for (const auto& a : (*current)->EmailAliases)
    if (!held(a)) merged.EmailAliases.push_back(a);
  if (!(*current)->Email.empty() && !held((*current)->Email))
    merged.EmailAliases.push_back((*current)->Email);
  merged.Quota = std::max(merged.Quota, (*current)->Quota);
  if (auto r = users.UpdateMailbox(m.Username, merged, true); !r)
    return fail("Failed to update mailbox: {}\n", r.error().message);
  return {};
}

Result<void> Crud::Delete(const std::string&, entity::ResourceData&) {
  // A planned deletion therefore ends as an error and leaves the mailbox untouched.
  return fail("We do not delete personal mailboxes.\n");
}

}  // namespace ferroxctl::mailbox
