#include "commands/smb/kel_loader.hpp"

#include "commands/smb/processing_state.hpp"
#include "manager/smb_manager.hpp"
#include "support/text.hpp"

namespace ferroxctl::smb {

Result<std::shared_ptr<syncer::ResourceProcessingState>> KelLoader::Load() {
  auto global = LoadGeneralMailConfig(globalMailConfigFile);
  if (!global) return std::unexpected(global.error());
  auto listed = smbs.List(GetAllOrgKeysFromGlobalMailConfig(*global), console);
  if (!listed) return fail("Failed to load smbs: {}\n", listed.error().message);
  auto state = std::make_shared<ProcessingStateImpl>();
  state->globalMailConfig = std::move(*global);
  for (auto& m : *listed) {
    // The directory matches names without regard to case and may answer with
    // capitals; the desired members are lower case.
    for (auto& member : m.Members) member = lowerAscii(member);
    std::int64_t number = m.Identifier;
    state->mailboxes[number] = std::make_shared<entity::SharedMailbox>(std::move(m));
  }
  return state;
}

}  // namespace ferroxctl::smb
