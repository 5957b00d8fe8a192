#pragma once

#include <memory>
#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl {
class KelUserManager;
}

namespace ferroxctl::mailbox {

/// The desired state's inputs: the general and the service mail configuration
/// and the special configuration. Mailboxes are computed by the processors.
class Loader : public syncer::Loader {
 public:
  Loader(std::string globalMailConfigFile, std::string mailServiceFile,
         std::string specialMailConfig)
      : globalMailConfigFile(std::move(globalMailConfigFile)),
        mailServiceFile(std::move(mailServiceFile)),
        specialMailConfig(std::move(specialMailConfig)) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  std::string globalMailConfigFile, mailServiceFile, specialMailConfig;
};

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
