#pragma once

#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class Console;
class SmbManager;
}  // namespace ferroxctl

namespace ferroxctl::smb {

/// The desired shared mailboxes: every ".yaml" file of the folder, in name
/// order, each a sequence of shared mailboxes; plus both mail configurations.
class Loader : public syncer::Loader {
 public:
  Loader(std::string folder, std::string globalMailConfigFile, std::string mailServiceFile)
      : folder(std::move(folder)),
        globalMailConfigFile(std::move(globalMailConfigFile)),
        mailServiceFile(std::move(mailServiceFile)) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  std::string folder;
  std::string globalMailConfigFile;
  std::string mailServiceFile;
};

/// The institution's shared mailboxes of the organisation keys of the general
/// configuration.
class KelLoader : public syncer::Loader {
 public:
  KelLoader(SmbManager& smbs, std::string globalMailConfigFile, Console& console)
      : smbs(smbs), globalMailConfigFile(std::move(globalMailConfigFile)), console(console) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  SmbManager& smbs;
  std::string globalMailConfigFile;
  Console& console;
};

}  // namespace ferroxctl::smb
