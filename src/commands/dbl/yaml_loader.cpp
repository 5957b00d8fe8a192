#include "commands/dbl/yaml_loader.hpp"

#include "commands/dbl/processing_state.hpp"
#include "commands/utils/yaml_folder.hpp"

namespace ferroxctl::dbl {

Result<std::shared_ptr<syncer::ResourceProcessingState>> YamlLoader::Load() {
  auto state = std::make_shared<ProcessingStateImpl>();
  auto read =
      readYamlRecordsFolder<entity::DistributionList>(folder, [&](entity::DistributionList&& list) {
        // The name follows from the number and replaces any name already in the record: identifier
        // 42 gives "morna-dbl-42".
        list.KelName = "morna-dbl-" + std::to_string(list.Identifier);
        state->add(std::make_shared<entity::DistributionList>(std::move(list)));
      });
  if (!read) return std::unexpected(read.error());
  return state;
}

}  // namespace ferroxctl::dbl
