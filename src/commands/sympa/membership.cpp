/*
 * Carries membership data from the CSV export to the subscriber file for Sympa. Parsing decodes
 * the rows, checks them if asked and derives the semester number. The rows are then reduced to
 * address and name, rendered as one line each, and staged for writing. Each step that can fail
 * returns an error instead of a partial result.
 */
#include "commands/sympa/membership.hpp"

#include <charconv>
#include <limits>

#include "support/csv.hpp"
#include "support/files.hpp"
#include "support/staged_files.hpp"

namespace ferroxctl::sympa {

using fields::value;

namespace {

// Reads a signed 32-bit decimal, an optional sign first, nothing else.
Result<std::int32_t> parseSemester(std::string_view text) {
  std::string_view digits = text;
  // std::from_chars reads a minus sign but no plus sign, so the plus is taken off first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The comparison of signs refuses "+-5", which would otherwise be read as -5 once the plus is
  // gone. The check of end refuses trailing text such as "5a".
  if (digits.empty() || digits.starts_with('-') != text.starts_with('-') ||
      ec == std::errc::invalid_argument || end != digits.data() + digits.size())
    return fail("parsing {:?}: invalid syntax", text);
  // The value is read in 64 bits, so 3000000000 is parsed and then refused by the 32-bit limits;
  // result_out_of_range covers numbers too large even for 64 bits.
  if (ec == std::errc::result_out_of_range || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return fail("parsing {:?}: value out of range", text);
  return static_cast<std::int32_t>(v);
}

Result<std::int32_t> semesterNumber(const std::string& semester) {
  // A missing semester is no error: -1 lies outside study years 1, 2 and 3, so the row is left out
  // of the lists by year only.
  if (semester.empty()) return -1;
  std::string_view rest = semester;
  if (rest.starts_with('0')) rest.remove_prefix(1);
  return parseSemester(rest);
}

Result<void> checkLine(const SympaSubscriber& s) {
  // In the file the first blank ends the address and a line break ends the subscriber; one inside
  // a value would shift the name or begin a further entry.
  if (s.Email.find_first_of("\r\n ") != std::string::npos ||
      s.Name.find_first_of("\r\n") != std::string::npos)
    return fail(
        "subscriber {:?} ({:?}) can not be written: an address may hold no blank or line break, "
        "a name no line break",
        s.Email, s.Name);
  return {};
}

}  // namespace

// The second text is the column name in the export. Semester alone may be empty, and SemesterNum
// has no column because parseUserDataCsv fills it.
const fields::Table& UserData::Fields() {
  static const fields::Table t{
      "UserData",
      {
          value<&UserData::Username>("Username", "kelid", "required"),
          value<&UserData::Email>("Email", "email", "required"),
          value<&UserData::GivenName>("GivenName", "first_name", "required"),
          value<&UserData::FamilyName>("FamilyName", "last_name", "required"),
          value<&UserData::FvIdentifier>("FvIdentifier", "morna_org_identifier", "required"),
          value<&UserData::Semester>("Semester", "semester"),
          value<&UserData::FachId>("FachId", "fach_id", "required"),
      }};
  return t;
}

Result<std::vector<UserData>> parseUserDataCsv(std::string_view text, std::string_view file,
                                               bool validate) {
  auto rows = decodeCsvRecords<UserData>(text, file);
  if (!rows) return std::unexpected(rows.error());
  if (validate) {
    // All rows are checked before any semester is parsed, so a missing field in a late row is
    // reported ahead of a bad semester in an early one.
    for (std::size_t i = 0; i < rows->records.size(); ++i) {
      const auto lines = fields::validate(rows->records[i]);
      if (!lines.empty())
        return fail("file {}: line {}: {}", file, rows->lines[i], fields::joinLines(lines));
    }
  }
  // Runs even with validate off, because the filters by year rely on SemesterNum.
  for (std::size_t i = 0; i < rows->records.size(); ++i) {
    UserData& u = rows->records[i];
    auto n = semesterNumber(u.Semester);
    if (!n)
      return fail("file {}: line {}: column \"semester\": {}", file, rows->lines[i],
                  n.error().message);
    u.SemesterNum = *n;
  }
  // records is a member of a local, which return would copy without the move.
  return std::move(rows->records);
}

Result<std::vector<UserData>> readUserDataFromCsv(const std::string& filename, bool validate) {
  auto text = readFile(filename);
  if (!text) return std::unexpected(text.error());
  return parseUserDataCsv(*text, filename, validate);
}

std::vector<SympaSubscriber> userDataToSympaSubscribers(const std::vector<UserData>& users) {
  std::vector<SympaSubscriber> out;
  out.reserve(users.size());
  for (const auto& u : users) {
    // Without this case two empty names would give a single blank as the name. Rows read without
    // validation can have them.
    const bool noName = u.GivenName.empty() && u.FamilyName.empty();
    out.push_back(SympaSubscriber{u.Email, noName ? "" : u.GivenName + " " + u.FamilyName});
  }
  return out;
}

Result<std::string> renderSubscribers(const std::vector<SympaSubscriber>& subscribers) {
  std::string out;
  for (const auto& s : subscribers) {
    // The first subscriber that can not be written ends the rendering, and the lines built so far
    // are dropped.
    if (auto ok = checkLine(s); !ok) return std::unexpected(ok.error());
    out += s.Email;
    // Written for an empty name too, so such a line ends in a blank after the address.
    out += ' ';
    out += s.Name;
    out += '\n';
  }
  return out;
}

Result<void> writeSympaSubscribersToFile(const std::string& filename,
                                         const std::vector<SympaSubscriber>& subscribers,
                                         StagedFiles& files) {
  // Rendering comes first, so a bad subscriber means that nothing is staged. An empty list gives
  // an empty text, which is staged like any other.
  auto text = renderSubscribers(subscribers);
  if (!text) return std::unexpected(text.error());
  return files.stage(filename, *text, 0644);
}

}  // namespace ferroxctl::sympa
