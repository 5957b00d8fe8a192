#include "commands/kelgroup/kel_loader.hpp"

#include <algorithm>

#include "commands/kelgroup/processing_state.hpp"
#include "manager/kel_group_manager.hpp"

namespace ferroxctl::kelgroup {

const std::vector<std::string>& ignoredGroups() {
  static const std::vector<std::string> names{"MORNA-IT-Support",
                                              "morna-temp-mailuser",
                                              "MORNA-IT-Projekt",
                                              "morna-it-admin",
                                              "morna-tag-mitarbeiter",
                                              "morna-tag-adobeuser",
                                              "MORNA-IT-VDI-User",
                                              "morna-tag-cabprint",
                                              "morna-tag-morna",
                                              "morna-0309-mornait",
                                              "morna-storage-service-accounts",
                                              "morna-smb-parent",
                                              "MORNA-IT-Workstation-Users"};
  return names;
}

Result<std::shared_ptr<syncer::ResourceProcessingState>> KelLoader::Load() {
  auto listed = manager.List();
  if (!listed) return std::unexpected(listed.error());
  auto state = std::make_shared<ProcessingStateImpl>();
  for (auto& ad : *listed) {
    entity::KelGroup group = std::move(ad);  // the part the differ compares
    if (std::find(ignore.begin(), ignore.end(), group.Identifier) != ignore.end()) continue;
    auto id = group.Identifier;
    state->groups.emplace(std::move(id), std::make_shared<entity::KelGroup>(std::move(group)));
  }
  return state;
}

}  // namespace ferroxctl::kelgroup
