#pragma once

// The resource records: bases, the records that embed them, and the records as
// read back from the directory (prefix Ad), each with its field table.
// Embedded bases are C++ base classes, so `list.Email` and `list.KelName` read
// as declared on the record; the tables keep them apart for paths and forms.

#include <cstdint>
#include <string>
#include <vector>

#include "entity/enums.hpp"
#include "entity/resource_data.hpp"
#include "support/field_table.hpp"

namespace ferroxctl::entity {

/// The list types a distribution list accepts.
inline constexpr const char* kListTypeGroupMembers = "groupMembers";
inline constexpr const char* kListTypeContactEmails = "contactEmails";
inline constexpr const char* kListTypeUseSmbs = "useSmbs";

// ---- bases ------------------------------------------------------------------

struct MailBase {
  std::string DisplayName;
  std::string Email;
  std::vector<std::string> EmailAliases;
  VisibilityStatus Visibility = VisibilityStatus::NO_CHANGE_TO_VISIBILITY;
  std::string OrgKey;

  static const fields::Table& Fields();
  bool operator==(const MailBase&) const = default;
};

struct MailboxBase {
  QuotaSetting Quota = QuotaSetting::NO_CHANGE_TO_QUOTA;
  std::string AdPassword;    // set only while a mailbox is being created
  std::string LdapPassword;  // set only while a mailbox is being created

  static const fields::Table& Fields();
  bool operator==(const MailboxBase&) const = default;
};

struct ResourceBase {
  std::string OwnerGroup;
  std::string Description;
  std::vector<std::string> MemberGroups;

  static const fields::Table& Fields();
  bool operator==(const ResourceBase&) const = default;
};

struct MembershipBase {
  std::vector<std::string> Members;

  static const fields::Table& Fields();
  bool operator==(const MembershipBase&) const = default;
};

struct KelFields {
  std::string KelDescription;
  std::string KelName;

  static const fields::Table& Fields();
  bool operator==(const KelFields&) const = default;
};

struct KelUserBase {
  std::string Username;
  std::string GivenName;
  std::string FamilyName;
  std::string Description;
  std::string GidNumber;
  std::string UidNumber;
  std::string HomeDirectory;
  std::string HomeDrive;
  std::string LoginShell;

  static const fields::Table& Fields();
  bool operator==(const KelUserBase&) const = default;
};

/// Attributes that only the directory supplies.
struct AdFields {
  std::string Cn;
  fields::TimePoint CreateTime;
  fields::TimePoint UpdateTime;
  std::string GidNumber;

  static const fields::Table& Fields();
  bool operator==(const AdFields&) const = default;
};

// ---- records ----------------------------------------------------------------

/// An institution account (not synced itself; looked up by the kinds).
struct KelUser : KelUserBase {
  std::vector<std::string> Services;

  static const fields::Table& Fields();
  bool operator==(const KelUser&) const = default;
};

/// A personal club mailbox. Identity: "mailbox", `Username`, `Email`.
struct Mailbox : Record<Mailbox, ResourceData>, MailBase, MailboxBase, KelUserBase {
  std::string PrimaryKelid;  // the owner's personal institution account
  std::int64_t PrimaryEmailPriority = 0;
  std::vector<std::string> ReasonForMailbox;

  std::string GetEmailAddress() const override;
  ResourceDataType ResourceType() const override;
  std::string TargetSystemId() const override;

  static const fields::Table& Fields();
  bool operator==(const Mailbox&) const;
};

/// An institution group. Identity: "kelgroup", `Identifier`,
/// `Identifier` + "@" + the group mail domain.
struct KelGroup : Record<KelGroup, ResourceDataWithMembers>, KelFields, MembershipBase {
  std::vector<std::string> Targets;
  std::string Identifier;
  std::vector<std::string> SubGroupIdentifiers;
  std::vector<std::string> UserMembers;

  std::string GetEmailAddress() const override;
  ResourceDataType ResourceType() const override;
  std::string TargetSystemId() const override;
  std::vector<std::string> GetMemberIdentifiers() const override;

  static const fields::Table& Fields();
  bool operator==(const KelGroup&) const;
};

/// An address-book contact. Identity: "contact", `Email`, `Email`.
struct Contact : Record<Contact, ResourceData>, MailBase, ResourceBase, KelFields {
  std::string GivenName;
  std::string FamilyName;
  std::string ShortName;
  std::string FullName;

  std::string GetEmailAddress() const override;
  ResourceDataType ResourceType() const override;
  std::string TargetSystemId() const override;

  static const fields::Table& Fields();
  bool operator==(const Contact&) const;
};

/// A shared mailbox. Identity: "smb", `Identifier` in decimal, `Email`.
struct SharedMailbox : Record<SharedMailbox, ResourceDataWithMembers>,
                       MailBase,
                       MailboxBase,
                       ResourceBase,
                       MembershipBase {
  std::int64_t Identifier = 0;
  std::string SharedMailboxOwner;

  std::string GetEmailAddress() const override;
  ResourceDataType ResourceType() const override;
  std::string TargetSystemId() const override;
  std::vector<std::string> GetMemberIdentifiers() const override;

  /// "morna-smb-<Identifier>": the name of the mailbox's security group.
  std::string GetSecurityGroupIdentifier() const;
  /// "smb-<Identifier>-<OrgKey in lower case>": the mailbox's own account.
  std::string GetSmbMailboxKelid() const;

  static const fields::Table& Fields();
  bool operator==(const SharedMailbox&) const;
};

/// A distribution list. Identity: "dbl", `KelName`, `Email`.
struct DistributionList : Record<DistributionList, ResourceDataWithMembers>,
                          MailBase,
                          ResourceBase,
                          MembershipBase,
                          KelFields {
  MailingListType ListType;
  SecurityGroupSetting SecurityGroup = SecurityGroupSetting::SECURITY_GROUP_SETTING_UNSPECIFIED;
  std::int64_t Identifier = 0;
  std::vector<std::string> MemberEmails;
  ADEligibility EligibleToSend = ADEligibility::NO_CHANGE_TO_ELIGIBILITY;

  std::string GetEmailAddress() const override;
  ResourceDataType ResourceType() const override;
  std::string TargetSystemId() const override;
  std::vector<std::string> GetMemberIdentifiers() const override;

  static const fields::Table& Fields();
  bool operator==(const DistributionList&) const;
};

/// Directory variants: the embedded record plus `AdFields`; identity as the
/// embedded record's (an AdDistributionList and a DistributionList with the
/// same KelName have the same id). Slicing to the embedded record
/// (`DistributionList d = ad;`) gives what the differ compares.
struct AdContact : Record<AdContact, Contact>, AdFields {
  static const fields::Table& Fields();
  bool operator==(const AdContact&) const;
};

struct AdDistributionList : Record<AdDistributionList, DistributionList>, AdFields {
  static const fields::Table& Fields();
  bool operator==(const AdDistributionList&) const;
};

struct AdKelGroup : Record<AdKelGroup, KelGroup>, AdFields {
  static const fields::Table& Fields();
  bool operator==(const AdKelGroup&) const;
};

/// A contact as the directory holds it with the lists it belongs to (output of
/// `get contact`). Identity as the contact's.
struct ContactWithDistributionLists : Record<ContactWithDistributionLists, AdContact> {
  std::vector<AdDistributionList> DistributionLists;

  static const fields::Table& Fields();
  bool operator==(const ContactWithDistributionLists&) const;
};

}  // namespace ferroxctl::entity
