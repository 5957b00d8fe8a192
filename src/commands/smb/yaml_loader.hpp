#pragma once

#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl::smb {

/// The desired shared mailboxes: every ".yaml" file of the folder, in name
/// order, each a sequence of shared mailboxes; plus both mail configurations.
class YamlLoader : public syncer::Loader {
 public:
  YamlLoader(std::string folder, std::string globalMailConfigFile, std::string mailServiceFile)
      : folder(std::move(folder)),
        globalMailConfigFile(std::move(globalMailConfigFile)),
        mailServiceFile(std::move(mailServiceFile)) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  std::string folder;
  std::string globalMailConfigFile;
  std::string mailServiceFile;
};

}  // namespace ferroxctl::smb
