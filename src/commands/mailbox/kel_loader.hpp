#pragma once

#include <memory>
#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class KelUserManager;
}

namespace ferroxctl::mailbox {

/// The institution's mailboxes of every organisation key of the general configuration.
class KelLoader : public syncer::Loader {
 public:
  KelLoader(KelUserManager& users, std::string globalMailConfigFile)
      : users(users), globalMailConfigFile(std::move(globalMailConfigFile)) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  KelUserManager& users;
  std::string globalMailConfigFile;
};

}  // namespace ferroxctl::mailbox
