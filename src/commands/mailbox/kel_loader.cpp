#include "commands/mailbox/kel_loader.hpp"

#include "commands/mailbox/processing_state.hpp"
#include "manager/kel_user_manager.hpp"

namespace ferroxctl::mailbox {

Result<std::shared_ptr<syncer::ResourceProcessingState>> KelLoader::Load() {
  auto global = LoadGeneralMailConfig(globalMailConfigFile);
  if (!global) return std::unexpected(global.error());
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
