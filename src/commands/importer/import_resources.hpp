#pragma once

// Registering the organisation's mail objects, as its YAML data files describe
// them, as resources of the Resources service. A one-way bulk import: it only
// creates, so a second run creates everything again.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_context.hpp"
#include "manager/call_context.hpp"
#include "rud/resources/resources.pb.h"
#include "support/error.hpp"
#include "support/field_table.hpp"

namespace ferroxctl {

class Console;
class ResourcesClient;

namespace importer {

using Resources = std::vector<rud::resources::Resource>;

/// One principal of an institution IAM group configuration.
struct EidPermission {
  std::string Identifier;  // bare identifier of the principal
  std::string Role;        // role name within the resource type
  std::string Type;        // "user" for a person, anything else for a group

  static const fields::Table& Fields();
};

/// One institution IAM group configuration.
struct KelIam {
  std::string DisplayName;
  std::string OwnerGroup;
  std::vector<EidPermission> Permissions;

  static const fields::Table& Fields();
};

/// One special mail-user configuration.
struct MailSpecial {
  std::string DisplayName;
  std::string OwnerGroup;
  std::string Account;
  std::string PrestigeName;
  std::int64_t Quota = 0;
  std::vector<std::string> Aliases;
  std::string PrimaryEmail;
  bool HiddenInKelAddressBook = false;

  static const fields::Table& Fields();
};

/// The resource name ("users/<id>") of the person with this account name.
using UserResolver = std::function<Result<std::string>(const std::string& account)>;

/// The quota in gigabytes as the service's setting: 5, 10 and 15 map to
/// their own values, everything else to GB_1.
rud::resources::MailboxQuota quotaOf(std::int64_t gigabytes);
/// The description of a record kind: empty gives `forEmpty` + display name,
/// fewer than 8 bytes gives `forShort` + description.
std::string defaultDescription(const std::string& description, const std::string& displayName,
                               const std::string& forEmpty, const std::string& forShort);

Result<Resources> loadMailGlobalResources(const std::string& filename);
Result<Resources> loadMailServiceResource(const std::string& filename);
Result<Resources> loadDblResource(const std::string& folder);
Result<Resources> loadSmbResource(const std::string& folder);
Result<Resources> loadContactResource(const std::string& filename);
Result<Resources> loadKelIamGroupResource(const std::string& filename, const UserResolver& users);
Result<Resources> loadMailSpecialResource(const std::string& filename);

/// The seven inputs at their fixed paths below `root`, in order; the first
/// error is returned and nothing of the rest is read.
Result<Resources> loadResourcesWithPermissions(const std::string& root, const UserResolver& users);

/// Creates the resources one by one, each with a fresh context, printing one
/// line per resource; the failures are collected into the error.
Result<void> createResources(ResourcesClient& client, const CallContexts& contexts,
                             const Resources& resources, Console& console);

/// `import-resources`.
Result<void> importResourcesCommand(CommandContext& ctx);

}  // namespace importer
}  // namespace ferroxctl
