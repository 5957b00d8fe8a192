/*
 * Turns guest and renewal CSV files into records, checks them and prepares them for the commands.
 * A field table per record type links members to CSV columns and rules; the decoder reads through
 * it and the validator walks the same table, so a column and its rule are changed in one place.
 * Reading does not apply the rules: the caller validates guests and checks end dates afterwards.
 * Errors are returned as values, never printed here.
 */
#include "commands/guest/guest_data.hpp"

#include <chrono>

#include "commands/utils/password.hpp"
#include "support/console.hpp"
#include "support/csv.hpp"
#include "support/files.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::guest {

using fields::value;

namespace {

// Shared by both record types. A file that cannot be read or decoded gives an error and no partial
// list.
template <typename T>
Result<std::vector<T>> readCsvFile(const std::string& filename) {
  auto text = readFile(filename);
  if (!text) return std::unexpected(text.error());
  auto rows = decodeCsvRecords<T>(*text, filename);
  if (!rows) return std::unexpected(rows.error());
  // Decided at compile time: guests have an origin and get the file name and line of their row,
  // while renewals have none and skip the loop. lines runs parallel to records, so the same index
  // serves both.
  if constexpr (requires(T & t) { t.origin = fields::RecordOrigin{}; })
    for (std::size_t i = 0; i < rows->records.size(); ++i)
      rows->records[i].origin = {filename, std::nullopt, rows->lines[i]};
  // The explicit move is needed because a member of a local is not moved on return by itself;
  // without it the whole list would be copied.
  return std::move(rows->records);
}

}  // namespace

// Built once, on the first call. Each entry gives the member, its name in messages, its CSV column
// and optional rules. The passwords and Kelid are left out, so a column in the file cannot set
// them.
const fields::Table& GuestAccountData::Fields() {
  static const fields::Table t{
      "GuestAccountData",
      {
          value<&GuestAccountData::FirstName>("FirstName", "first_name", "required,min=3,max=20"),
          value<&GuestAccountData::LastName>("LastName", "last_name", "required,min=3,max=20"),
          value<&GuestAccountData::DateOfBirth>("DateOfBirth", "date_of_birth"),
          // A valid address has exactly one "@" and no line break: the provisioning
          // service gets it split in two, and it heads the confirmation mail.
          value<&GuestAccountData::EmailAddress>("EmailAddress", "email", "required,email"),
          value<&GuestAccountData::StartDate>("StartDate", "start_date"),
          value<&GuestAccountData::EndDate>("EndDate", "end_date"),
          value<&GuestAccountData::Address>("Address", "Addresse"),
      }};
  return t;
}

// Carries no rules, so an empty or malformed date gets through decoding; checkEndDate is what
// refuses it.
const fields::Table& RenewGuestData::Fields() {
  static const fields::Table t{
      "RenewGuestData",
      {
          value<&RenewGuestData::Kelid>("Kelid", "kelid"),
          value<&RenewGuestData::ExpirationDate>("ExpirationDate", "validUntil"),
      }};
  return t;
}

Result<std::vector<GuestAccountData>> ReadGuestDataFromCsv(const std::string& filename) {
  return readCsvFile<GuestAccountData>(filename);
}

Result<std::vector<RenewGuestData>> readRenewGuestDataFromCsv(const std::string& filename) {
  return readCsvFile<RenewGuestData>(filename);
}

// Collects all violations before failing, so one run shows everything that is wrong with a guest.
// A guest without an origin gets no file and line in front of its messages.
Result<void> ValidateGuestAccountData(const GuestAccountData& guest) {
  std::vector<std::string> lines;
  for (const auto& v : fields::violations(GuestAccountData::Fields(), &guest))
    lines.push_back(originText(guest.origin, v.keyPath) + fields::describe(v));
  // The text goes in as an argument, not as the format, because values from the file may contain
  // braces.
  if (!lines.empty()) return fail("{}", fields::joinLines(lines));
  return {};
}

// If generation fails, the guest keeps its old passwords. The copy must come before the move,
// which empties the source.
Result<void> GenerateGuestAccountData(GuestAccountData& guest) {
  auto password = GenerateKELPassword();
  if (!password) return std::unexpected(password.error());
  guest.LDAPPassword = *password;
  guest.ADPassword = std::move(*password);
  return {};
}

// Empty fields keep their separating space, so a guest without an account name ends in " }".
std::string showGuest(const GuestAccountData& g) {
  auto e = [](const std::string& s) { return escapeControlCharacters(s); };
  return fmt::format("{{{} {} {} {} {} {} {} {}}}", e(g.FirstName), e(g.LastName), e(g.DateOfBirth),
                     e(g.EmailAddress), e(g.StartDate), e(g.EndDate), e(g.Address), e(g.Kelid));
}

Result<void> checkEndDate(const std::string& date) {
  // Reads n digits starting at from, or gives -1 at the first character that is not a digit. The
  // caller has to make sure the range lies within the text.
  auto digits = [&](std::size_t from, std::size_t n) {
    unsigned v = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (date[i] < '0' || date[i] > '9') return -1;
      v = v * 10 + unsigned(date[i] - '0');
    }
    return int(v);
  };
  // The length is tested first, which makes the fixed positions here and in digits valid for short
  // or empty input.
  const bool shaped = date.size() == 10 && date[2] == '.' && date[5] == '.';
  const int day = shaped ? digits(0, 2) : -1, month = shaped ? digits(3, 2) : -1,
            year = shaped ? digits(6, 4) : -1;
  // Negative parts are ruled out before the casts to unsigned. The calendar then decides:
  // 31.02.2027 has the right form and parses to 31, 2 and 2027, but is no real day.
  if (day < 0 || month < 0 || year < 0 ||
      !std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(unsigned(month)),
                                   std::chrono::day(unsigned(day)))
           .ok())
    return fail("the end date {:?} is not a day of the form DD.MM.YYYY", date);
  return {};
}

}  // namespace ferroxctl::guest
