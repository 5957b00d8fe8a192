#include "commands/dbl/yaml_loader.hpp"

#include <algorithm>
#include <filesystem>

#include "commands/dbl/processing_state.hpp"
#include "manager/distribution_list_manager.hpp"
#include "support/text.hpp"
#include "support/yaml_records.hpp"

namespace ferroxctl::dbl {

Result<std::shared_ptr<syncer::ResourceProcessingState>> YamlLoader::Load() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().ends_with(".yaml")) files.push_back(it->path().string());
  if (ec) return fail("open {}: {}", folder, ec.message());
  std::sort(files.begin(), files.end());
  auto state = std::make_shared<ProcessingStateImpl>();
  for (const auto& file : files) {
    auto lists = readYamlRecordsFile<entity::DistributionList>(file);
    if (!lists) return std::unexpected(lists.error());
    for (auto& list : *lists) {
      list.KelName = "morna-dbl-" + std::to_string(list.Identifier);
      state->add(std::make_shared<entity::DistributionList>(std::move(list)));
    }
  }
  return state;
}

Result<std::shared_ptr<syncer::ResourceProcessingState>> KelLoader::Load() {
  auto found = lists.searchMailingLists("(&(cn=morna-*)(!(cn=morna-smb*)))");
  if (!found) return std::unexpected(found.error());
  auto state = std::make_shared<ProcessingStateImpl>();
  for (auto& ad : *found) {
    if (ad.Identifier <= 0) continue;
    // The directory matches names without regard to case and may spell an
    // account with capitals ("TMueller"); the desired members are lower case.
    for (auto& m : ad.Members) m = lowerAscii(m);
    state->add(std::make_shared<entity::DistributionList>(
        static_cast<entity::DistributionList&&>(std::move(ad))));
  }
  return state;
}

}  // namespace ferroxctl::dbl
