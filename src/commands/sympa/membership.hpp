#pragma once

// The organisation's membership export (two CSV files) and the subscriber
// files Sympa imports.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/field_table.hpp"

namespace ferroxctl {
class StagedFiles;
}

namespace ferroxctl::sympa {

/// One row of a membership CSV file.
struct UserData {
  std::string Username;      // kelid
  std::string Email;         // email
  std::string GivenName;     // first_name
  std::string FamilyName;    // last_name
  std::string FvIdentifier;  // morna_org_identifier
  std::string Semester;      // semester
  std::string FachId;        // fach_id
  /// From Semester: -1 when empty, else the number after one leading "0".
  std::int32_t SemesterNum = -1;

  static const fields::Table& Fields();
  bool operator==(const UserData&) const = default;
};

/// Parses a membership CSV text (columns by header name, others ignored). With
/// `validate`, the first row that breaks a rule ends the read naming the file,
/// its line and the failing columns. A semester that is not a number fails
/// with the number parser's error.
Result<std::vector<UserData>> parseUserDataCsv(std::string_view text, std::string_view file,
                                               bool validate);
/// Reads a membership CSV file; an open error is returned unchanged.
Result<std::vector<UserData>> readUserDataFromCsv(const std::string& filename, bool validate);

/// One line of a subscriber file.
struct SympaSubscriber {
  std::string Email;
  std::string Name;
};

/// The subscribers of one list.
struct SympaListWithSubscribers {
  std::string Address;
  std::vector<SympaSubscriber> Subscribers;
};

/// One subscriber per row: the mail address, and given and family name joined
/// by a blank (empty when both are).
std::vector<SympaSubscriber> userDataToSympaSubscribers(const std::vector<UserData>& users);

/// The text of a subscriber file: "<address> <name>\n" per subscriber. Fails,
/// naming the subscriber, on an address or name holding a line break or an
/// address holding a blank (one subscriber must stay one line).
Result<std::string> renderSubscribers(const std::vector<SympaSubscriber>& subscribers);

/// Stages one subscriber file; the directory is not created.
Result<void> writeSympaSubscribersToFile(const std::string& filename,
                                         const std::vector<SympaSubscriber>& subscribers,
                                         StagedFiles& files);

}  // namespace ferroxctl::sympa
