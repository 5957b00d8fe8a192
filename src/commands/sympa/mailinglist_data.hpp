#pragma once

// The mailing-list definitions shared by `sync mailinglist` and
// `sync mailinglist-members`: one record per list of the organisation's Sympa
// server, read from a YAML definition file.

#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"
#include "support/field_table.hpp"

namespace ferroxctl::sympa {

/// List types (the `type` key).
inline constexpr std::string_view kInternalSympaManaged = "internalSympaManaged";
inline constexpr std::string_view kImportFromFile = "importFromFile";
inline constexpr std::string_view kNewsletterSwitch = "newsletterSwitch";
inline constexpr std::string_view kNewsletterPublic = "newsletterPublic";
inline constexpr std::string_view kContactEmailOfGroups = "contactEmailOfGroups";
inline constexpr std::string_view kGroupMembers = "groupMembers";

/// One entry of a list's `permissions`: who owns, moderates or feeds it.
struct MailingListPermission {
  std::string Identifier;  // user name, bare group identifier or tag key
  std::string Type;        // "user", "group" or "tag"
  std::string Role;        // "owner", "moderator" or "member"
  static const fields::Table& Fields();
};

/// A list owner or moderator as the family file names them.
struct SympaPerson {
  std::string Gecos;  // given name, a space, family name
  std::string Email;
  int Multiple = 1;
};

/// One mailing list: the definition file's values and the Sympa parameters
/// derived from them (filled by processMailingListData).
struct MailingListData {
  std::string Address;
  std::string Subject;
  std::string SubjectTag;
  std::string Description;
  std::string Type;
  std::string OwnerGroup;
  std::vector<MailingListPermission> Permissions;
  std::string SendSetup;
  std::string FileGeneration;

  std::string SympaListname;
  std::string SympaStatus;
  std::string SympaRobot;
  std::string SympaListLang;
  std::string SympaSendSetup;
  std::string SympaViewList;
  std::string SympaViewListInfo;
  std::string SympaWhoCanAddSubscribers;
  std::string SympaWhoCanDeleteSubscribers;
  std::string SympaWhoCanSubscribe;
  std::string SympaWhoCanUnsubscribe;
  std::string SympaWhoCanInviteSubscribers;
  std::string SympaWhoCanReviewSubscribers;
  std::string SympaArchiveEnabled;
  std::string SympaArchiveWebAccess;
  std::string SympaArchiveMailCommandsAccess;
  std::string SympaImportMemberFilePath;
  std::vector<SympaPerson> SympaMailingListOwners;
  std::vector<SympaPerson> SympaMailingListModerators;

  /// The input keys and their rules (derived fields are not read from files).
  static const fields::Table& Fields();
};

/// Whether lists of this type import their members from a file.
bool isImportType(std::string_view type);

/// Decodes a definition text (a YAML sequence of lists) and checks every list
/// in order; the first list that breaks a rule ends it with the validator's
/// lines for that list. No partial result.
Result<std::vector<MailingListData>> parseMailingListData(std::string_view text,
                                                          std::string_view file);

/// Reads and checks the definition file; a read error is returned unchanged.
Result<std::vector<MailingListData>> loadMailingListData(const std::string& filename);

}  // namespace ferroxctl::sympa
