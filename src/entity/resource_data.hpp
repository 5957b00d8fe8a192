#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/field_table.hpp"

namespace ferroxctl::entity {

/// The kind name of a record ("dbl", "smb", …).
using ResourceDataType = std::string;
/// The value of a distribution list's `ListType`.
using MailingListType = std::string;

/// Every syncable record. Besides its identity it gives the engine type-erased
/// access to the generic operations of its field table, so code that holds
/// only a `const ResourceData&` can encode, diff, print, validate and copy it.
class ResourceData {
 public:
  virtual ~ResourceData() = default;

  virtual std::string GetEmailAddress() const = 0;
  virtual ResourceDataType ResourceType() const = 0;
  virtual std::string TargetSystemId() const = 0;

  /// The field table of the concrete record type.
  virtual const fields::Table& table() const = 0;
  /// A copy of the concrete record.
  virtual std::unique_ptr<ResourceData> clone() const = 0;
  /// The concrete record as the table's object (for the fields:: functions).
  virtual const void* object() const = 0;

  /// The record type's name, e.g. "DistributionList".
  const std::string& recordName() const { return table().name; }
  /// The file form (table keys, embedded fields at the top level).
  fields::Json fileForm(fields::Secrets secrets = fields::Secrets::Include) const;
  /// The file form as compact JSON text.
  std::string fileFormJson(fields::Secrets secrets = fields::Secrets::Include) const;
  /// The file form as YAML text (block style, four spaces per level).
  std::string fileFormYaml(fields::Secrets secrets = fields::Secrets::Include) const;
  /// The inspection form (embedded bases nested under lower-cased names).
  fields::Json inspectionForm(fields::Secrets secrets = fields::Secrets::Include) const;
  /// The inspection form as YAML text (block style, four spaces per level).
  std::string inspectionYaml(fields::Secrets secrets = fields::Secrets::Include) const;
  /// Every field under its field name, bases nested under their names: the
  /// differ's view, whose paths are field names such as ["MailBase","Email"].
  fields::Json fieldTree() const;
  /// One line with field names (%+v) or without (%v); passwords optional.
  std::string printLine(fields::PrintOptions options = {}) const;
  /// The validation rules; the error's message has one line per broken rule:
  /// where the record came from (file and line), the key and value, and the
  /// validator's text ("Key: '…' Error:Field validation for '…' failed on the
  /// '…' tag").
  Result<void> validate() const;

  /// Where the record was read from (set by the YAML readers); copies keep it.
  fields::RecordOrigin origin;
};

/// A record that carries members (every record embedding `MembershipBase`).
class ResourceDataWithMembers : public ResourceData {
 public:
  /// The `Members` list unchanged (same order, duplicates included).
  virtual std::vector<std::string> GetMemberIdentifiers() const = 0;
};

/// Supplies the table-derived overrides of a concrete record type `Self` that
/// derives (through this) from `Base`.
template <typename Self, typename Base>
class Record : public Base {
 public:
  const fields::Table& table() const override { return Self::Fields(); }
  std::unique_ptr<ResourceData> clone() const override {
    return std::make_unique<Self>(static_cast<const Self&>(*this));
  }
  const void* object() const override { return static_cast<const Self*>(this); }
};

}  // namespace ferroxctl::entity
