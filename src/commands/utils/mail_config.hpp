#pragma once

// The mail configuration of the organisation's member organisations: which
// mail domains, quotas, name suffixes and owners apply to the members of which
// group, and the rule that resolves what applies to one group.

#include <cstdint>
#include <string>
#include <vector>

#include "rud/people/people.pb.h"
#include "support/error.hpp"
#include "support/field_table.hpp"

namespace ferroxctl {

/// One mail domain of a configuration record.
struct DomainInformation {
  std::string Domain;
  std::vector<std::string> AliasDomains;
  bool PrestigeAlias = false;
  std::int64_t PrimaryMailPriority = 0;

  static const fields::Table& Fields();
  bool operator==(const DomainInformation&) const = default;
};

/// One record of the mail service configuration file.
struct MailServiceConfig {
  std::string DisplayName;
  std::string OrgKey;
  std::vector<DomainInformation> Domains;
  std::int64_t MailboxQuota = 0;          // gigabytes
  std::int64_t SharedMailboxQuota = 0;    // gigabytes
  std::vector<std::string> MemberGroups;  // bare group identifiers

  static const fields::Table& Fields();
  bool operator==(const MailServiceConfig&) const = default;
};

/// One record of the general mail configuration file (one per organisation).
struct GlobalMailConfig : MailServiceConfig {
  std::string DisplayNameSuffix;
  std::string SharedMailboxOwner;

  static const fields::Table& Fields();
  bool operator==(const GlobalMailConfig&) const = default;
};

/// The configuration that applies to one group.
struct MailConfig : GlobalMailConfig {
  MailConfig() = default;
  explicit MailConfig(const GlobalMailConfig& g) : GlobalMailConfig(g) {}
};

/// The general configuration file's records, in file order. A file that does
/// not read or decode, or a record that breaks a rule, fails the whole read
/// with a message naming the file, the record's line and the field.
Result<std::vector<GlobalMailConfig>> ReadGeneralMailConfigFromYaml(const std::string& filename);
/// The mail service configuration file's records, in file order; failures as above.
Result<std::vector<MailServiceConfig>> ReadMailServiceConfigFromYaml(const std::string& filename);
/// The two readers on a text read already from `filename` (named in errors).
Result<std::vector<GlobalMailConfig>> ParseGeneralMailConfig(const std::string& text,
                                                             const std::string& filename);
Result<std::vector<MailServiceConfig>> ParseMailServiceConfig(const std::string& text,
                                                              const std::string& filename);
/// The two readers as the kinds' loaders report them: the reader's message
/// behind "Failed to load global mail configuration: " or "Failed to load
/// mail service configuration: ", with a final line break.
Result<std::vector<GlobalMailConfig>> LoadGeneralMailConfig(const std::string& filename);
Result<std::vector<MailServiceConfig>> LoadMailServiceConfig(const std::string& filename);

/// The configuration of the group with the bare identifier `groupIdentifier`:
/// the first general record covering the group or an ancestor, overridden by
/// every service record covering it, the one matched nearer the top first.
/// Fails with "Failed to find global mail config\n" when no general record
/// covers it, with "No mail service found for group: %s\n" when no service
/// record does and `useGlobalIfNoServiceIsFound` is false, and names the
/// group when its parent chain runs in a cycle.
Result<MailConfig> GetResultingMailConfigurationForGroup(
    const std::vector<GlobalMailConfig>& globalMailConfig,
    const std::vector<MailServiceConfig>& mailServiceConfig, const std::string& groupIdentifier,
    bool useGlobalIfNoServiceIsFound, const std::vector<rud::people::Group>& groups);

/// The orgKey of every general record, in file order, duplicates kept.
std::vector<std::string> GetAllOrgKeysFromGlobalMailConfig(
    const std::vector<GlobalMailConfig>& globalMailConfigs);

/// The full names from the topmost ancestor down to "groups/" + identifier
/// (empty when the group is not in `groups`). A parent chain that comes back
/// to a group already on it fails with a message naming that group.
Result<std::vector<std::string>> GroupAncestorChain(const std::vector<rud::people::Group>& groups,
                                                    const std::string& groupName);

}  // namespace ferroxctl
