#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace ferroxctl::iam {

// The JSON records of the IAM web service. A std::optional field is left out
// of a request when it holds nothing and may be missing from an answer; the
// plain fields are always written. Reading is lenient about missing keys and
// JSON null (they read as nothing or empty) and strict about types: a key
// holding the wrong kind of value makes the whole answer undecodable.

struct Group {
  std::optional<std::string> InternalError;  // "Internal Error"
  std::string Admingroup;                    // "admingroup"
  std::optional<std::string> CreBy;          // "cre_by"
  std::optional<std::string> CreDate;        // "cre_date"
  std::string Description;                   // "description"
  std::optional<std::string> GidNumber;      // "gidNumber"
  std::optional<std::string> Grid;           // "grid"
  std::optional<std::vector<std::string>> Members;
  std::optional<std::string> ModBy;    // "mod_by"
  std::optional<std::string> ModDate;  // "mod_date"
  std::string Name;                    // "name"
  /// Written as JSON null when absent.
  std::optional<std::vector<std::string>> Targets;
  std::optional<std::string> Type;  // "type"
};

struct GroupUpdate {
  std::optional<std::string> Description;
  std::optional<std::string> Name;
};

/// Answers only. "members" holds distinguished names.
struct MailingList {
  std::optional<std::string> Description, DisplayName, GidNumber, GroupType, ListName, Mail,
      MailNickname;
  std::optional<std::vector<std::string>> MemberOf, Members, MembersImported, ProxyAddresses;
};

struct AuditTrail {
  std::optional<std::string> Acknowledged, Failed, Granted, ParameterList, Undetectable;
};

/// Answers only.
struct MailingListMemberChange {
  std::optional<AuditTrail> Audit;  // "audit_trail"
};

struct Service {
  std::optional<std::string> AssignedBy;  // "Assigned by"
  std::optional<std::string> DeleteAfter, Enabled, LoginUntil, Name;
};

/// Answers only.
struct UserAccount {
  std::optional<std::string> CreBy, CreDate, Enabled, GidNumber, GivenName, HomeDirectory;
  std::optional<bool> InitPasswordSet;
  std::optional<std::string> LoginShell, Memo, ModBy, ModDate, Npid, Nuid;
  std::optional<std::vector<Service>> Services;
  std::optional<std::string> Sn, UidNumber, UserPrivateGroupID, Username, ValidUntil;
};

struct PersonaNew {
  std::optional<std::string> Enabled;
  std::optional<std::string> InitPasswd;  // "init_passwd"
  std::string Memo;
  std::optional<std::string> UidNumber;
  std::string Username;
};

struct Mailbox {
  std::optional<std::string> Description, DisplayName, ForwardAddress, GivenName, HomeDirectory,
      HomeDrive, IsHidden, LoginShell, Mail, NoMailReceive, PrimaryGroup, ProfilePath;
  std::optional<std::vector<std::string>> ProxyAddresses;
  std::optional<std::string> Quota, Sn, UnixHomeDirectory;
};

struct UpdateMailbox {
  std::optional<std::string> Description, DisplayName, ForwardAddress, IsHidden, Mail,
      NoMailReceive, Quota;
};

// Request bodies.
nlohmann::json toJson(const Group&);
nlohmann::json toJson(const GroupUpdate&);
nlohmann::json toJson(const PersonaNew&);
nlohmann::json toJson(const Mailbox&);
nlohmann::json toJson(const UpdateMailbox&);
// The sandbox answers with these too.
nlohmann::json toJson(const MailingList&);
nlohmann::json toJson(const MailingListMemberChange&);
nlohmann::json toJson(const UserAccount&);

// Answer bodies; an error names the key that does not fit.
Result<Group> groupFromJson(const nlohmann::json&);
Result<GroupUpdate> groupUpdateFromJson(const nlohmann::json&);
Result<MailingList> mailingListFromJson(const nlohmann::json&);
Result<MailingListMemberChange> memberChangeFromJson(const nlohmann::json&);
Result<UserAccount> userAccountFromJson(const nlohmann::json&);
Result<PersonaNew> personaNewFromJson(const nlohmann::json&);
Result<Mailbox> mailboxFromJson(const nlohmann::json&);
Result<UpdateMailbox> updateMailboxFromJson(const nlohmann::json&);

// Answers of the reads whose records the tool acts on (Read2, Read1, Read,
// ReadMailbox1): decoded as above, and refused when a key the tool then uses
// is missing, null or empty, instead of being taken as empty: a group's
// "name"; a list's "listName" and "groupType" (the name a deletion sends, the
// visibility and security an edit compares); an account's "username"; a
// mailbox's "mail". (A security group may have no address: the list
// operations refuse to act on one that lacks it.)
Result<Group> groupReadFromJson(const nlohmann::json&);
Result<MailingList> mailingListReadFromJson(const nlohmann::json&);
Result<UserAccount> userAccountReadFromJson(const nlohmann::json&);
Result<Mailbox> mailboxReadFromJson(const nlohmann::json&);

}  // namespace ferroxctl::iam
