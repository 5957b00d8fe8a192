#pragma once

#include <memory>
#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class GroupManager;
}

namespace ferroxctl::kelgroup {

/// The desired institution groups: those named in the input file, every
/// board and organisational unit of the organisation (but the archived
/// generations morna-13, -14 and -16), and the ancestors of all of them, each
/// once and holding only its identifier.
class YamlLoader : public syncer::Loader {
 public:
  YamlLoader(std::string fileName, GroupManager& groupManager)
      : fileName(std::move(fileName)), groupManager(groupManager) {}
  /// Fails when the file does not read or decode (naming file, line and
  /// field), when People does not list its groups, or on a parent cycle.
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  std::string fileName;
  GroupManager& groupManager;
};

}  // namespace ferroxctl::kelgroup
