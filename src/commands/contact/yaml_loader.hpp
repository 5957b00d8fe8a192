#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entity/records.hpp"
#include "syncer/contracts.hpp"

namespace ferroxctl {
class GroupManager;
}

namespace ferroxctl::contact {

/// The contact name file: alias local parts chosen per organisation key, and
/// organisations that get no generated contact.
struct SpecialContactConfig {
  std::map<std::string, std::string> Overwrite;
  std::vector<std::string> Skip;
};

/// Reads the contact name file (a mapping with the keys overwrite and skip,
/// matched without regard to case); fails naming the file.
Result<SpecialContactConfig> ReadSpecialContactConfig(const std::string& file);

/// The desired contacts: those of the contacts file, then one per member
/// organisation below the parent groups.
class YamlLoader : public syncer::Loader {
 public:
  YamlLoader(std::string fileName, GroupManager& groupManager,
             std::vector<std::string> groupsToGenerateContactsFor, SpecialContactConfig special)
      : fileName(std::move(fileName)),
        groupManager(groupManager),
        parents(std::move(groupsToGenerateContactsFor)),
        special(std::move(special)) {}

  /// Fails on a file that does not read or decode, a failed group listing, or
  /// two contacts that share an address (primary or alias), naming both.
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;
  /// One contact per organisation group directly below each parent group, in
  /// the parents' order: not for a group without mail address or whose key
  /// (the name's last dash-separated part) is skipped.
  Result<std::vector<entity::Contact>> LoadOrganizations();

 private:
  std::string fileName;
  GroupManager& groupManager;
  std::vector<std::string> parents;
  SpecialContactConfig special;
};

/// Reads the contact name file at once and builds the loader.
Result<std::unique_ptr<YamlLoader>> NewYamlLoader(
    const std::string& filename, const std::string& specialContactConfigFile,
    GroupManager& groupManager, std::vector<std::string> groupsToGenerateContactsFor);

/// The parent groups of the member organisations, in order.
const std::vector<std::string>& organisationParentGroups();

}  // namespace ferroxctl::contact
