#include "commands/smb/yaml_loader.hpp"

#include <algorithm>
#include <filesystem>

#include "commands/smb/processing_state.hpp"
#include "manager/smb_manager.hpp"
#include "support/text.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::smb {

Result<std::shared_ptr<syncer::ResourceProcessingState>> Loader::Load() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().ends_with(".yaml")) files.push_back(it->path().string());
  if (ec) return fail("open {}: {}", folder, ec.message());
  std::sort(files.begin(), files.end());
  auto state = std::make_shared<ProcessingStateImpl>();
  for (const auto& file : files) {
    auto mailboxes = readYamlRecordsFile<entity::SharedMailbox>(file);
    if (!mailboxes) return std::unexpected(mailboxes.error());
    for (auto& m : *mailboxes) {
      std::int64_t number = m.Identifier;
      state->mailboxes[number] = std::make_shared<entity::SharedMailbox>(std::move(m));
    }
  }
  auto global = ReadGeneralMailConfigFromYaml(globalMailConfigFile);
  if (!global)
    return fail("Failed to load global mail configuration: {}\n", global.error().message);
  auto services = ReadMailServiceConfigFromYaml(mailServiceFile);
  if (!services)
    return fail("Failed to load mail service configuration: {}\n", services.error().message);
  state->globalMailConfig = std::move(*global);
  state->mailServiceConfig = std::move(*services);
  return state;
}

Result<std::shared_ptr<syncer::ResourceProcessingState>> KelLoader::Load() {
  auto global = ReadGeneralMailConfigFromYaml(globalMailConfigFile);
  if (!global)
    return fail("Failed to load global mail configuration: {}\n", global.error().message);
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
