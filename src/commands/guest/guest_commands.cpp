#include "commands/guest/guest_commands.hpp"

#include <kainjow/mustache.hpp>
#include <ostream>

#include "commands/factories.hpp"
#include "commands/guest/guest_ldap.hpp"
#include "commands/guest/guest_requests.hpp"
#include "commands/options.hpp"
#include "support/config_store.hpp"
#include "support/console.hpp"
#include "support/exit.hpp"
#include "support/files.hpp"
#include "support/templates.hpp"
#include "support/text.hpp"

namespace ferroxctl::guest {
namespace mustache = kainjow::mustache;
namespace {

constexpr const char* kTemplateName = "created-guest.txt";
constexpr const char* kSubject = "[MORNA] Guest Account Created";

// A text from the guest file or the terminal as it may be printed.
std::string shown(const std::string& s) { return escapeControlCharacters(s); }

[[noreturn]] void stop(Console& c, const std::string& message) {
  c.out() << escapeControlCharacters(message, true);
  if (!message.ends_with('\n')) c.out() << "\n";
  exitProcess(1);
}

// Only the exact line "y" is a yes.
bool yes(Console& c) {
  // End of input counts as a no, so a run whose answers are used up declines the remaining
  // questions and changes nothing more. "Y", "yes" and "y\r" are also a no.
  std::string line;
  return c.readLine(line) && line == "y";
}

// A guest the directory already holds, with every entry of its mail address.
struct ExistingGuest {
  // Already carries the newly generated passwords, but its Kelid stays empty until editExisting
  // has checked the typed name.
  GuestAccountData guest;
  // Has at least one element, because createGuests builds this type only for a search that found
  // something.
  std::vector<LdapEntry> entries;
};

// The account name typed for an existing guest must name one of the entries
// of the guest's mail address: a typo must never reset someone else's
// password.
bool namesEntryOf(DirectoryConnection& conn, const std::string& kelid, const ExistingGuest& e) {
  // A failed lookup counts as no match, so the guest is skipped and the run goes on. Comparison is
  // by DN without regard to ASCII case, because the two searches need not return the same spelling
  // for one entry.
  auto entry = GetKelidUserFromKelLdap(conn, kelid);
  if (!entry) return false;
  for (const auto& found : e.entries)
    if (lowerAscii(found.dn) == lowerAscii(entry->dn)) return true;
  return false;
}

// An empty workDir must not contribute a slash: "" gives the relative
// "templates/created-guest.txt", while "/templates/..." would start at the file system root.
std::string templatePath(const std::string& workDir) {
  return (workDir.empty() ? std::string() : workDir + "/") + "templates/" + kTemplateName;
}

// The keys are the names a template may use, so renaming one here breaks templates that contain
// it. Kelid and both passwords must be filled in before this is called.
mustache::data mailData(const GuestAccountData& g) {
  mustache::data d;
  d.set("FirstName", g.FirstName);
  d.set("LastName", g.LastName);
  d.set("DateOfBirth", g.DateOfBirth);
  d.set("EmailAddress", g.EmailAddress);
  d.set("StartDate", g.StartDate);
  d.set("EndDate", g.EndDate);
  d.set("Address", g.Address);
  d.set("LDAPPassword", g.LDAPPassword);
  d.set("ADPassword", g.ADPassword);
  d.set("Kelid", g.Kelid);
  return d;
}

// Sends the confirmation and remembers the guests it could not reach.
void confirm(GuestIo& io, const GuestAccountData& g, std::vector<std::string>& unreached) {
  // The account has already been changed at this point, so a mail error is printed and remembered
  // instead of ending the run, and the next guests still get their turn. A declined mail comes
  // back as success and is not listed.
  if (auto sent = HandleGuestConfirmationEmail(io, g); !sent) {
    io.console.out() << sent.error().message << "\n";
    unreached.push_back(fmt::format("{} ({})", g.EmailAddress, g.Kelid));
  }
}

void editExisting(GuestIo& io, DirectoryConnection& conn, FerroxapiClient& client,
                  std::vector<ExistingGuest>& existing, std::vector<std::string>& unreached) {
  Console& c = io.console;
  for (auto& e : existing) {
    GuestAccountData& g = e.guest;
    c.out() << fmt::format("Now editing guest account for user: {} {}\n", shown(g.FirstName),
                           shown(g.LastName))
            << showGuest(g) << "\n"
            << "Do you want to edit this gast account? (y)\n";
    if (!yes(c)) {
      c.out() << "Skipping user\n";
      continue;
    }
    c.out() << "Please enter the kelid name of the user.\n";
    std::string kelid;
    c.readLine(kelid);
    c.out() << fmt::format("Read the kelid: {} do you want to continue?\n", shown(kelid));
    if (!yes(c)) {
      c.out() << "skipping user\n";
      continue;
    }
    if (!namesEntryOf(conn, kelid, e)) {
      c.out() << fmt::format("The account {} is not the account of {}; skipping user\n",
                             shown(kelid), shown(g.EmailAddress));
      continue;
    }
    g.Kelid = kelid;
    if (auto ok = EditGuestAccount(client, g, io.wait); !ok) stop(c, ok.error().message);
    confirm(io, g, unreached);
  }
}

void createNew(GuestIo& io, DirectoryConnection& conn, FerroxapiClient& client,
               std::vector<GuestAccountData>& guests, std::vector<std::string>& unreached) {
  Console& c = io.console;
  for (auto& g : guests) {
    c.out() << fmt::format("Now creating guest account for user: {} {}\n", shown(g.FirstName),
                           shown(g.LastName))
            << showGuest(g) << "\n"
            << "Do you want to create this guest account? (y)\n";
    if (!yes(c)) {
      c.out() << "Skipping user\n";
      continue;
    }
    if (auto ok = CreateGuestAccount(client, g, io.wait); !ok) stop(c, ok.error().message);
    auto found = findKelUsersByEmail(conn, g.EmailAddress);
    if (!found) stop(c, found.error().message);
    // Several accounts for one address after creation: which one is new
    // cannot be told, and a guess would mail the wrong account's name.
    if (found->size() != 1)
      stop(c, fmt::format("Found {} accounts for {} after creating its guest account; check them "
                          "in the account directory.",
                          found->size(), g.EmailAddress));
    g.Kelid = found->front().GetAttributeValue("cn");
    confirm(io, g, unreached);
  }
}

}  // namespace

Result<SendEmailData> renderGuestConfirmationEmail(const std::string& workDir,
                                                   const GuestAccountData& guest) {
  auto text = readFile(templatePath(workDir));
  if (!text) return std::unexpected(text.error());
  auto body = renderStrictTemplate(kTemplateName, *text, mailData(guest));
  if (!body) return std::unexpected(body.error());
  return SendEmailData{guest.EmailAddress, kSubject, std::move(*body)};
}

// A no returns success, which keeps the guest out of the caller's list of failed mails. The
// question shows the record through showGuest, which leaves the passwords out.
Result<void> HandleGuestConfirmationEmail(GuestIo& io, const GuestAccountData& guest) {
  Console& c = io.console;
  c.out() << "Do you want to send out the final email?[y]\n" << showGuest(guest) << "\n";
  if (!yes(c)) {
    c.out() << "Skipping user\n";
    return {};
  }
  c.out() << "Sending confirmation email.\n";
  auto mail = renderGuestConfirmationEmail(io.workDir, guest);
  if (!mail) return std::unexpected(mail.error());
  if (auto sent = io.sendMail(*mail); !sent) return sent;
  c.out() << "Sent confirmation email.\n";
  return {};
}

void createGuests(GuestIo& io, const std::string& fileName, bool verbose) {
  Console& c = io.console;
  // 1. The guests, and the mail template, before anything is asked.
  auto guests = ReadGuestDataFromCsv(fileName);
  if (!guests) stop(c, guests.error().message);
  if (auto t = readFile(templatePath(io.workDir)); !t) stop(c, t.error().message);
  // 2. Every guest is checked before anything is looked up.
  c.out() << "Validating input data:\n";
  for (const auto& g : *guests) {
    if (verbose)
      c.out() << "Validating guest data for user: " << shown(g.FirstName) << " "
              << shown(g.LastName) << "\n";
    if (auto ok = ValidateGuestAccountData(g); !ok) stop(c, ok.error().message);
  }
  c.out() << "Validated input data.\n";
  // 3. Passwords.
  for (auto& g : *guests) {
    if (auto ok = GenerateGuestAccountData(g); !ok) stop(c, ok.error().message);
    if (verbose)
      c.out() << fmt::format("Generated mailbox data for {} {}\n", shown(g.FirstName),
                             shown(g.LastName));
  }
  // 4. Which guests the directory knows; only "none found" makes a new one.
  auto conn = io.connectDirectory();
  if (!conn) stop(c, conn.error().message);
  std::vector<ExistingGuest> existing;
  std::vector<GuestAccountData> fresh;
  for (auto& g : *guests) {
    auto found = findKelUsersByEmail(**conn, g.EmailAddress);
    if (!found) stop(c, found.error().message);
    if (!found->empty()) {
      c.out() << fmt::format("Guest account for email :{} already exists.\n",
                             shown(g.EmailAddress));
      existing.push_back({std::move(g), std::move(*found)});
    } else {
      c.out() << fmt::format("Guest account seems for email: {} not to exist.\n",
                             shown(g.EmailAddress));
      fresh.push_back(std::move(g));
    }
  }
  auto client = io.provisioning();
  std::vector<std::string> unreached;
  // 5. Existing guests, one by one.
  c.out() << fmt::format(
                 "The file contains a total of {} guest, that already exist, but you might want "
                 "to configure them anywa.\n",
                 existing.size())
          << "Do you want to edit these now? [y]\n";
  if (!yes(c)) {
    c.out() << "Aborting guest account creation - no guest accounts were edited.\n";
    (*conn)->Close();
    return;
  }
  editExisting(io, **conn, *client, existing, unreached);
  // 6. New guests, one by one.
  c.out() << fmt::format("The file contains a total of {} guest accounts.\n", fresh.size())
          << "Do you want to create these now? [y]\n";
  if (yes(c)) {
    createNew(io, **conn, *client, fresh, unreached);
  } else {
    c.out() << "Aborting guest account creation - no guest accounts were created.\n";
  }
  (*conn)->Close();
  // 7. Guests whose credentials did not go out must be known.
  if (!unreached.empty()) {
    std::string list;
    for (const auto& u : unreached) list += "  " + u + "\n";
    stop(c,
         "These guests got no confirmation mail; edit them in a new run to send new "
         "credentials:\n" +
             list);
  }
}

void renewGuests(GuestIo& io, const std::string& fileName, const std::string& username,
                 const std::string& expirationDate) {
  Console& c = io.console;
  std::vector<RenewGuestData> renewals;
  if (!fileName.empty()) {
    auto read = readRenewGuestDataFromCsv(fileName);
    if (!read) stop(c, fmt::format("Failed to read csv with error: {}", read.error().message));
    renewals = std::move(*read);
  } else {
    if (username.empty() || expirationDate.empty()) stop(c, "Specify username / expiration data.");
    renewals.push_back({username, expirationDate});
  }
  for (const auto& r : renewals)
    if (auto ok = checkEndDate(r.ExpirationDate); !ok)
      stop(c, fmt::format("Guest {}: {}", r.Kelid, ok.error().message));
  auto conn = io.connectDirectory();
  if (!conn) stop(c, fmt::format("Failed to connect to ldap: {}\n", conn.error().message));
  auto client = io.provisioning();
  for (const auto& r : renewals) {
    if (auto user = GetKelidUserFromKelLdap(**conn, r.Kelid); !user)
      stop(c, fmt::format("Error checking user against ldap: {}\n", user.error().message));
    c.out() << fmt::format("Do you want to extend the life time of guest: {} until {}? [y]\n",
                           shown(r.Kelid), shown(r.ExpirationDate))
            << "Guests can only be extend one year into the future!\n";
    if (!yes(c)) {
      c.out() << "Skipping guest.\n";
      continue;
    }
    if (auto ok = renewGuestAccount(*client, r, io.wait); !ok)
      stop(c, fmt::format("Failed to renew guest account for user: {} with err {}", r.Kelid,
                          ok.error().message));
    c.out() << fmt::format("Successfully renewed guest {} until {}\n", shown(r.Kelid),
                           shown(r.ExpirationDate));
  }
  (*conn)->Close();
}

namespace {

GuestIo realIo(const CommandContext& ctx) {
  const SmtpAccount account{ctx.config.get("smtpFromEmailAddress"), ctx.config.get("smtpUser"),
                            ctx.config.get("smtpPassword")};
  return GuestIo{ctx.console,
                 [&ctx] { return GetKelLdapConnection(ctx.config, ctx.calls); },
                 [&ctx] { return getFerroxClient(ctx); },
                 [session = std::make_shared<SmtpSession>(account, ctx.clock, ctx.calls)](
                     const SendEmailData& mail) { return session->Send(mail); },
                 FerroxWait{.console = ctx.console, .clock = ctx.clock},
                 ""};
}

}  // namespace

Result<void> createGuestCommand(CommandContext& ctx) {
  GuestIo io = realIo(ctx);
  createGuests(io, ctx.options.fileName, ctx.options.verbose);
  return {};
}

Result<void> renewCommand(CommandContext& ctx) {
  GuestIo io = realIo(ctx);
  const OptionValues& o = ctx.options;
  renewGuests(io, o.fileName, o.username, o.expirationDate);
  return {};
}

}  // namespace ferroxctl::guest
