/*
 * Describes the fields of each record once, in tables that drive validation, the written forms,
 * printing and the comparison of the ResourceData records. A base lists its own members with key,
 * rules and flags; a record embeds the tables of its bases and adds its own fields, and a
 * directory variant embeds a whole record plus the directory's attributes. The order of entries is
 * the order in which violations and output appear. Each table is a function-local static, built on
 * the first call and shared afterwards. The identity methods derive type, id and address from the
 * fields, for groups also from the settings.
 */
#include "entity/records.hpp"

#include <fmt/format.h>

#include "support/settings.hpp"

namespace ferroxctl::entity {

using fields::AlwaysWritten;
using fields::embed;
using fields::Secret;
using fields::value;

namespace {

// Records compare through their field trees: every field of every base, as the
// differ sees them.
template <typename T>
bool sameFields(const T& a, const T& b) {
  // Builds both trees in full and compares them, so a member that is missing from its table takes
  // no part in equality. Whoever adds a member must add its table entry too, or two records that
  // differ only there count as equal.
  return fields::fieldTree(T::Fields(), &a) == fields::fieldTree(T::Fields(), &b);
}

}  // namespace

// ---- bases ------------------------------------------------------------------

const fields::Table& MailBase::Fields() {
  // Rules run left to right and a field reports its first failure: an empty Email fails
  // "required", "vorstand" fails "email". In EmailAliases, "unique" looks at the whole list, while
  // the rules after "dive" apply to each element.
  static const fields::Table t{
      "MailBase",
      {
          value<&MailBase::DisplayName>("DisplayName", "displayName", "required"),
          value<&MailBase::Email>("Email", "primaryEmail", "required,email,printascii"),
          value<&MailBase::EmailAliases>("EmailAliases", "emailAliases",
                                         "unique,dive,email,printascii"),
          value<&MailBase::Visibility>("Visibility", "visibility"),
          value<&MailBase::OrgKey>("OrgKey", "orgKey", "required"),
      }};
  return t;
}

const fields::Table& MailboxBase::Fields() {
  // Both passwords carry Secret, which lets a caller leave them out of the file form and the print
  // line on request; without that request they are written.
  static const fields::Table t{
      "MailboxBase",
      {
          value<&MailboxBase::Quota>("Quota", "quota"),
          value<&MailboxBase::AdPassword>("AdPassword", "adPassword", "", Secret),
          value<&MailboxBase::LdapPassword>("LdapPassword", "ldapPassword", "", Secret),
      }};
  return t;
}

const fields::Table& ResourceBase::Fields() {
  static const fields::Table t{
      "ResourceBase",
      {
          value<&ResourceBase::OwnerGroup>("OwnerGroup", "ownerGroup", "required"),
          value<&ResourceBase::Description>("Description", "description", "required"),
          value<&ResourceBase::MemberGroups>("MemberGroups", "memberGroups", "unique"),
      }};
  return t;
}

const fields::Table& MembershipBase::Fields() {
  // There is no "unique" rule here: a list such as [x, x] is kept and handed out with its
  // duplicates.
  static const fields::Table t{"MembershipBase",
                               {value<&MembershipBase::Members>("Members", "members")}};
  return t;
}

const fields::Table& KelFields::Fields() {
  static const fields::Table t{
      "KelFields",
      {
          value<&KelFields::KelDescription>("KelDescription", "kelDescription"),
          value<&KelFields::KelName>("KelName", "kelName"),
      }};
  return t;
}

const fields::Table& KelUserBase::Fields() {
  static const fields::Table t{
      "KelUserBase",
      {
          value<&KelUserBase::Username>("Username", "username"),
          value<&KelUserBase::GivenName>("GivenName", "givenName"),
          value<&KelUserBase::FamilyName>("FamilyName", "familyName"),
          value<&KelUserBase::Description>("Description", "description"),
          value<&KelUserBase::GidNumber>("GidNumber", "gidNumber"),
          value<&KelUserBase::UidNumber>("UidNumber", "uidNumber"),
          value<&KelUserBase::HomeDirectory>("HomeDirectory", "homeDirectory"),
          value<&KelUserBase::HomeDrive>("HomeDrive", "homeDrive"),
          value<&KelUserBase::LoginShell>("LoginShell", "loginShell"),
      }};
  return t;
}

const fields::Table& AdFields::Fields() {
  // These entries count in the equality of the Ad records, so two directory copies that differ
  // only in UpdateTime are unequal. Slice to the embedded record to compare without them.
  static const fields::Table t{"AdFields",
                               {
                                   value<&AdFields::Cn>("Cn", "cn"),
                                   value<&AdFields::CreateTime>("CreateTime", "createTime"),
                                   value<&AdFields::UpdateTime>("UpdateTime", "updateTime"),
                                   value<&AdFields::GidNumber>("GidNumber", "gidNumber"),
                               }};
  return t;
}

// ---- records ----------------------------------------------------------------

const fields::Table& KelUser::Fields() {
  // KelUser has a table but no identity methods: it does not derive from ResourceData, and it
  // compares with its defaulted operator instead of sameFields.
  static const fields::Table t{"KelUser",
                               {
                                   embed<KelUser, KelUserBase>(),
                                   value<&KelUser::Services>("Services", "services"),
                               }};
  return t;
}

const fields::Table& Mailbox::Fields() {
  // The bases come first, so their keys precede the record's own. The file form is flat: with only
  // Username set to "abc-jdoe" it gives {"username":"abc-jdoe","primaryEmailPriority":0}, where
  // AlwaysWritten keeps the 0 and the other empty fields are dropped.
  static const fields::Table t{
      "Mailbox",
      {
          embed<Mailbox, MailBase>(),
          embed<Mailbox, MailboxBase>(),
          embed<Mailbox, KelUserBase>(),
          value<&Mailbox::PrimaryKelid>("PrimaryKelid", "primaryKelid"),
          value<&Mailbox::PrimaryEmailPriority>("PrimaryEmailPriority", "primaryEmailPriority", "",
                                                AlwaysWritten),
          value<&Mailbox::ReasonForMailbox>("ReasonForMailbox", "reasonForMailbox"),
      }};
  return t;
}

std::string Mailbox::GetEmailAddress() const { return Email; }
ResourceDataType Mailbox::ResourceType() const { return "mailbox"; }
std::string Mailbox::TargetSystemId() const { return Username; }
bool Mailbox::operator==(const Mailbox& o) const { return sameFields(*this, o); }

const fields::Table& KelGroup::Fields() {
  static const fields::Table t{
      "KelGroup",
      {
          embed<KelGroup, KelFields>(),
          embed<KelGroup, MembershipBase>(),
          value<&KelGroup::Targets>("Targets", "targets"),
          value<&KelGroup::Identifier>("Identifier", "identifier", "required"),
          value<&KelGroup::SubGroupIdentifiers>("SubGroupIdentifiers", "subGroupIdentifiers"),
          value<&KelGroup::UserMembers>("UserMembers", "userMembers"),
      }};
  return t;
}

std::string KelGroup::GetEmailAddress() const {
  return Identifier + "@" + settings().groupMailDomain;
}
ResourceDataType KelGroup::ResourceType() const { return "kelgroup"; }
std::string KelGroup::TargetSystemId() const { return Identifier; }
std::vector<std::string> KelGroup::GetMemberIdentifiers() const { return Members; }
bool KelGroup::operator==(const KelGroup& o) const { return sameFields(*this, o); }

const fields::Table& Contact::Fields() {
  static const fields::Table t{
      "Contact",
      {
          embed<Contact, MailBase>(),
          embed<Contact, ResourceBase>(),
          embed<Contact, KelFields>(),
          value<&Contact::GivenName>("GivenName", "givenName", "required"),
          value<&Contact::FamilyName>("FamilyName", "familyName", "required"),
          value<&Contact::ShortName>("ShortName", "shortName"),
          value<&Contact::FullName>("FullName", "fullName"),
      }};
  return t;
}

std::string Contact::GetEmailAddress() const { return Email; }
ResourceDataType Contact::ResourceType() const { return "contact"; }
std::string Contact::TargetSystemId() const { return Email; }
bool Contact::operator==(const Contact& o) const { return sameFields(*this, o); }

const fields::Table& SharedMailbox::Fields() {
  static const fields::Table t{
      "SharedMailbox",
      {
          embed<SharedMailbox, MailBase>(),
          embed<SharedMailbox, MailboxBase>(),
          embed<SharedMailbox, ResourceBase>(),
          embed<SharedMailbox, MembershipBase>(),
          value<&SharedMailbox::Identifier>("Identifier", "identifier", "", AlwaysWritten),
          // No key of its own: the file form uses the field's name, the
          // inspection form its lower-cased name.
          value<&SharedMailbox::SharedMailboxOwner>("SharedMailboxOwner", "", "required,ascii"),
      }};
  return t;
}

std::string SharedMailbox::GetEmailAddress() const { return Email; }
ResourceDataType SharedMailbox::ResourceType() const { return "smb"; }
// Plain decimal without padding, the sign kept: 12 gives "12", -5 gives "-5".
std::string SharedMailbox::TargetSystemId() const { return std::to_string(Identifier); }
std::vector<std::string> SharedMailbox::GetMemberIdentifiers() const { return Members; }
std::string SharedMailbox::GetSecurityGroupIdentifier() const {
  return fmt::format("morna-smb-{}", Identifier);
}
// OrgKey is lowered, so its letter case in the input does not change the account name: 5 with
// "AbC" gives "smb-5-abc".
std::string SharedMailbox::GetSmbMailboxKelid() const {
  return fmt::format("smb-{}-{}", Identifier, lowerAscii(OrgKey));
}
bool SharedMailbox::operator==(const SharedMailbox& o) const { return sameFields(*this, o); }

const fields::Table& DistributionList::Fields() {
  // The rules on Identifier split the bad values: 0 counts as unset and fails "required", -1 fails
  // "min" and 10000 fails "max", while 9999 passes. ListType must match one of the three words
  // exactly, so "UseSmbs" fails "oneof".
  static const fields::Table t{
      "DistributionList",
      {
          embed<DistributionList, MailBase>(),
          embed<DistributionList, ResourceBase>(),
          embed<DistributionList, MembershipBase>(),
          embed<DistributionList, KelFields>(),
          value<&DistributionList::ListType>("ListType", "type",
                                             "required,oneof=groupMembers contactEmails useSmbs"),
          value<&DistributionList::SecurityGroup>("SecurityGroup", "securityGroup"),
          value<&DistributionList::Identifier>("Identifier", "identifier",
                                               "required,min=1,max=9999", AlwaysWritten),
          value<&DistributionList::MemberEmails>("MemberEmails", "memberEmails",
                                                 "unique,dive,email"),
          value<&DistributionList::EligibleToSend>("EligibleToSend", "eligibleToSend", "",
                                                   AlwaysWritten),
      }};
  return t;
}

std::string DistributionList::GetEmailAddress() const { return Email; }
ResourceDataType DistributionList::ResourceType() const { return "dbl"; }
// The id is KelName, not the numeric Identifier, so a desired list and its directory copy match by
// id only if their KelName is equal.
std::string DistributionList::TargetSystemId() const { return KelName; }
std::vector<std::string> DistributionList::GetMemberIdentifiers() const { return Members; }
bool DistributionList::operator==(const DistributionList& o) const { return sameFields(*this, o); }

// ---- directory variants -------------------------------------------------------

const fields::Table& AdContact::Fields() {
  // Nests the whole Contact table as one entry next to AdFields. In the tree the contact's fields
  // sit one level deeper than in a plain Contact, so compare the two kinds only after slicing.
  static const fields::Table t{"AdContact",
                               {embed<AdContact, Contact>(), embed<AdContact, AdFields>()}};
  return t;
}
bool AdContact::operator==(const AdContact& o) const { return sameFields(*this, o); }

const fields::Table& AdDistributionList::Fields() {
  static const fields::Table t{
      "AdDistributionList",
      {embed<AdDistributionList, DistributionList>(), embed<AdDistributionList, AdFields>()}};
  return t;
}
bool AdDistributionList::operator==(const AdDistributionList& o) const {
  return sameFields(*this, o);
}

const fields::Table& AdKelGroup::Fields() {
  static const fields::Table t{"AdKelGroup",
                               {embed<AdKelGroup, KelGroup>(), embed<AdKelGroup, AdFields>()}};
  return t;
}
bool AdKelGroup::operator==(const AdKelGroup& o) const { return sameFields(*this, o); }

const fields::Table& ContactWithDistributionLists::Fields() {
  // Three levels deep: this record embeds AdContact, which embeds Contact. The list is given no
  // key, so the file form uses the name "DistributionLists".
  static const fields::Table t{
      "ContactWithDistributionLists",
      {
          embed<ContactWithDistributionLists, AdContact>(),
          // Written even when empty, so a reader always finds the key.
          fields::recordList<&ContactWithDistributionLists::DistributionLists>(
              "DistributionLists", "", "", AlwaysWritten),
      }};
  return t;
}
// The attached lists take part too, in their order and with their directory attributes.
bool ContactWithDistributionLists::operator==(const ContactWithDistributionLists& o) const {
  return sameFields(*this, o);
}

}  // namespace ferroxctl::entity
