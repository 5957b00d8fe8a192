#pragma once

// A copy of what the syncs read from the institution, taken with the
// operator's own read access and nothing but reads, written in the sandbox's
// seed format so that `sandbox/ctl start STATE --from DIR` serves it.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "manager/directory.hpp"
#include "rud/people/people.pb.h"
#include "support/error.hpp"

namespace ferroxctl {
class GroupManager;
}  // namespace ferroxctl

namespace ferroxctl::snapshot {

/// Where the snapshot reads in the institution.
struct Places {
  /// The directory root: the accounts the organisation names are below it.
  std::string directoryRoot;
  /// The organisation's subtree (lists, contacts, groups, service accounts).
  std::string organisation;
  /// The account directory's base of the guests ("" when it is not read).
  std::string accountsBase;
  /// The organisations' keys: their mailboxes are the accounts "<key>-…".
  std::vector<std::string> orgKeys;
};

/// What a snapshot holds.
struct Institution {
  /// The directory's entries, parents before children, secrets left out.
  std::vector<LdapEntry> directory;
  /// The account directory's entries (guests), the same way.
  std::vector<LdapEntry> accounts;
  std::vector<rud::people::Group> groups;
  std::vector<rud::people::User> users;
};

/// Whether an attribute holds a secret (passwords and their hashes, any
/// letter case); such attributes are never taken into a snapshot.
bool isSecretAttribute(std::string_view name);

/// The organisation's part of the institution: the subtree of
/// `places.organisation`; the accounts below the root that it names (members
/// of its entries, the People users' account names, the shared mailboxes
/// "smb-…" and the organisations' mailboxes "<key>-…"); the guests below
/// `places.accountsBase` when `accounts` is given; every People group with
/// its members and every user. Directory searches are read page by page, and
/// a line of progress goes to `progress` per page and per source.
Result<Institution> readInstitution(DirectoryConnection& directory, DirectoryConnection* accounts,
                                    GroupManager& people, const Places& places,
                                    std::ostream& progress);

/// The sandbox seed of the People service ("groups" and "users").
std::string peopleYaml(const Institution& institution, std::string_view header);

/// The directory entries as LDIF, the directory's first, then the account
/// directory's, each parents first.
std::string orgLdif(const Institution& institution, std::string_view header);

}  // namespace ferroxctl::snapshot
