#include "commands/mailbox/yaml_loader.hpp"

#include "commands/mailbox/processing_state.hpp"
#include "manager/kel_user_manager.hpp"

namespace ferroxctl::mailbox {

Result<std::shared_ptr<syncer::ResourceProcessingState>> Loader::Load() {
  auto state = std::make_shared<ProcessingStateImpl>();
  auto global = ReadGeneralMailConfigFromYaml(globalMailConfigFile);
  if (!global)
    return fail("Failed to load global mail configuration: {}\n", global.error().message);
  auto services = ReadMailServiceConfigFromYaml(mailServiceFile);
  if (!services)
    return fail("Failed to load mail service configuration: {}\n", services.error().message);
  auto special = ReadSpecialMailConfig(specialMailConfig);
  if (!special) return fail("Failed to load special mail config: {}\n", special.error().message);
  state->globalMailConfig = std::move(*global);
  state->mailServiceConfig = std::move(*services);
  state->specialMailConfig = std::move(*special);
  return state;
}

Result<std::shared_ptr<syncer::ResourceProcessingState>> KelLoader::Load() {
  auto global = ReadGeneralMailConfigFromYaml(globalMailConfigFile);
  if (!global)
    return fail("Failed to load global mail configuration: {}\n", global.error().message);
  auto listed = users.ListMailboxes(GetAllOrgKeysFromGlobalMailConfig(*global));
  if (!listed) return std::unexpected(listed.error());
  auto state = std::make_shared<ProcessingStateImpl>();
  state->globalMailConfig = std::move(*global);
  for (auto& m : *listed) {
    std::string name = m.Username;
    state->mailboxes[name] = std::make_shared<entity::Mailbox>(std::move(m));
  }
  return state;
}

}  // namespace ferroxctl::mailbox
