#include "commands/smb/yaml_loader.hpp"

#include <fmt/format.h>

#include "commands/smb/processing_state.hpp"
#include "commands/utils/yaml_folder.hpp"

namespace ferroxctl::smb {

Result<std::shared_ptr<syncer::ResourceProcessingState>> YamlLoader::Load() {
  auto state = std::make_shared<ProcessingStateImpl>();
  // Two records with one number would be one mailbox in the institution: the
  // later would silently replace the earlier, so the load stops naming both.
  std::string twice;
  auto read = readYamlRecordsFolder<entity::SharedMailbox>(folder, [&](entity::SharedMailbox&& m) {
    std::int64_t number = m.Identifier;
    auto [at, added] = state->mailboxes.try_emplace(number, nullptr);
    if (!added && twice.empty())
      twice = fmt::format("Shared mailbox identifier {} is given twice: \"{}\" and \"{}\"\n",
                          number, at->second->DisplayName, m.DisplayName);
    if (added) at->second = std::make_shared<entity::SharedMailbox>(std::move(m));
  });
  if (!read) return std::unexpected(read.error());
  if (!twice.empty()) return fail("{}", twice);
  auto global = LoadGeneralMailConfig(globalMailConfigFile);
  if (!global) return std::unexpected(global.error());
  auto services = LoadMailServiceConfig(mailServiceFile);
  if (!services) return std::unexpected(services.error());
  state->globalMailConfig = std::move(*global);
  state->mailServiceConfig = std::move(*services);
  return state;
}

}  // namespace ferroxctl::smb
