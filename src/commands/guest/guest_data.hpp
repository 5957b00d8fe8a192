#pragma once

// Guests of the organisation as the guest commands read them: the guest CSV
// file (create guest) and the renewal CSV file (renew).

#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/field_table.hpp"

namespace ferroxctl::guest {

/// One guest: a row of the guest CSV file, and what the command fills in.
struct GuestAccountData {
  std::string FirstName;
  std::string LastName;
  std::string DateOfBirth;
  std::string EmailAddress;
  std::string StartDate;
  std::string EndDate;
  std::string Address;
  // Filled by the command, never read from the file.
  std::string LDAPPassword;
  std::string ADPassword;
  std::string Kelid;
  /// The file and line of its row, for the messages about it.
  fields::RecordOrigin origin;

  /// The CSV columns and their rules.
  static const fields::Table& Fields();
};

/// One renewal: an account name and its new end date.
struct RenewGuestData {
  std::string Kelid;
  std::string ExpirationDate;
  static const fields::Table& Fields();
};

/// The guests of a CSV file, in file order; an open or decode error (naming
/// file, line and column) is returned.
Result<std::vector<GuestAccountData>> ReadGuestDataFromCsv(const std::string& filename);

/// The renewals of a CSV file (columns kelid and validUntil).
Result<std::vector<RenewGuestData>> readRenewGuestDataFromCsv(const std::string& filename);

/// The validator's lines for a guest that breaks a rule (names of 3 to 20
/// characters, a mail address with one "@" and no line break), or nothing.
Result<void> ValidateGuestAccountData(const GuestAccountData& guest);

/// Sets both passwords to one new generated password.
Result<void> GenerateGuestAccountData(GuestAccountData& guest);

/// The guest on one line: names, birth date, mail address, dates, postal
/// address and account name, control characters escaped; never the passwords.
std::string showGuest(const GuestAccountData& guest);

/// Checks an end date of the form DD.MM.YYYY that names a real day.
Result<void> checkEndDate(const std::string& date);

}  // namespace ferroxctl::guest
