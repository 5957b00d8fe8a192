#pragma once

#include <memory>
#include <string>

#include "syncer/contracts.hpp"

namespace ferroxctl::mailbox {

/// The desired state's inputs: the general and the service mail configuration
/// and the special configuration. Mailboxes are computed by the processors.
class YamlLoader : public syncer::Loader {
 public:
  YamlLoader(std::string globalMailConfigFile, std::string mailServiceFile,
             std::string specialMailConfig)
      : globalMailConfigFile(std::move(globalMailConfigFile)),
        mailServiceFile(std::move(mailServiceFile)),
        specialMailConfig(std::move(specialMailConfig)) {}
  Result<std::shared_ptr<syncer::ResourceProcessingState>> Load() override;

 private:
  std::string globalMailConfigFile, mailServiceFile, specialMailConfig;
};

}  // namespace ferroxctl::mailbox
