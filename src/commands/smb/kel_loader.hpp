#pragma once

#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class Console;
class SmbManager;
}  // namespace ferroxctl

namespace ferroxctl::smb {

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
