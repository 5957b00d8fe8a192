#pragma once

// From list definitions to the Sympa parameters of each list: owners and
// moderators resolved to persons, settings derived from type and sending
// rule, and the data the operator's script needs.

#include <functional>
#include <string>
#include <vector>

#include "commands/sympa/mailinglist_data.hpp"
#include "rud/people/people.pb.h"
#include "support/error.hpp"

namespace ferroxctl::sympa {

/// How persons are found: the user names of a group's members (with or
/// without subgroups) and a user by user name. The command backs them with
/// the per-run caches; errors are returned unchanged.
struct PersonLookup {
  std::function<Result<std::vector<std::string>>(const std::string& groupIdentifier,
                                                 bool includeSubgroups)>
      groupMembers;
  std::function<Result<rud::people::User>(const std::string& username)> user;
};

/// Where list files live, locally and on the list server.
struct SympaDirs {
  std::string localOutputDir;      // sympaLocalOutputDir
  std::string remoteGeneratedDir;  // sympaRemoteGeneratedFileDir
};

/// The persons of one role: user entries as named, group entries by their
/// members with subgroups, duplicates dropped at their later mentions. A user
/// without a mail address fails.
Result<std::vector<SympaPerson>> resolvePermissionsToSympaPerson(
    PersonLookup& lookup, const std::vector<MailingListPermission>& permissions,
    const std::string& role);

/// Fills the derived fields of one list in place and empties its permissions.
/// Fails when the list has no owner, or when a scripted import has no local
/// membership file.
Result<void> processMailingListData(PersonLookup& lookup, const SympaDirs& dirs,
                                    MailingListData& list);

/// The data the script template receives; field names are those the template
/// refers to.
struct SympaCommandInfo {
  std::string FamiliesConfigDir;
  std::string MornaDataDir;
  std::string LocalOutputDir;
  std::string LocalTemplateDir;
  std::vector<std::string> Domains;
  std::vector<std::string> ListsToUpdateCache;
  std::vector<std::string> SubscriberFilesToCheck;
  /// "<SHA-256>  <path>" of each family file written with the script.
  std::vector<std::string> FamilyFileDigests;
};

/// Domains in order of first appearance, and the import lists with their
/// remote membership files in file order. The directories are left for the
/// caller.
SympaCommandInfo generateSympaCommandInfo(const std::vector<MailingListData>& lists);

/// Checks that every value the script receives holds only letters, digits and
/// "._+-@/", so none can change what a shell line does; the error names the
/// first value that does not.
Result<void> checkScriptValues(const SympaCommandInfo& info);

/// Joins path elements with "/" and cleans the result lexically: duplicate
/// separators dropped, "." and ".." elements resolved, on every platform.
std::string joinPath(const std::vector<std::string>& elements);

}  // namespace ferroxctl::sympa
