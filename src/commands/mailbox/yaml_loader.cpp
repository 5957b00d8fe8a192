#include "commands/mailbox/yaml_loader.hpp"

#include "commands/mailbox/processing_state.hpp"

namespace ferroxctl::mailbox {

Result<std::shared_ptr<syncer::ResourceProcessingState>> YamlLoader::Load() {
  auto state = std::make_shared<ProcessingStateImpl>();
  auto global = LoadGeneralMailConfig(globalMailConfigFile);
  if (!global) return std::unexpected(global.error());
  auto services = LoadMailServiceConfig(mailServiceFile);
  if (!services) return std::unexpected(services.error());
  auto special = ReadSpecialMailConfig(specialMailConfig);
  if (!special) return fail("Failed to load special mail config: {}\n", special.error().message);
  state->globalMailConfig = std::move(*global);
  state->mailServiceConfig = std::move(*services);
  state->specialMailConfig = std::move(*special);
  return state;
}

}  // namespace ferroxctl::mailbox
