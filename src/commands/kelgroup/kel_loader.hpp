#pragma once

#include <memory>
#include <string>
#include <vector>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class KelGroupManager;
}

namespace ferroxctl::kelgroup {

/// The institution groups the tool looks after: those of the organisation's
/// prefix, without the ones on the ignore list (compared exactly).
class KelLoader : public syncer::Loader {
 public:
  KelLoader(KelGroupManager& manager, std::vector<std::string> ignore)
      : manager(manager), ignore(std::move(ignore)) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  KelGroupManager& manager;
  std::vector<std::string> ignore;
};

/// The institution groups that are the institution's or a team's own and are
/// never synchronised.
const std::vector<std::string>& ignoredGroups();

}  // namespace ferroxctl::kelgroup
