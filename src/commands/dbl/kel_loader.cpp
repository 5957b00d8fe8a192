#include "commands/dbl/kel_loader.hpp"

#include "commands/dbl/processing_state.hpp"
#include "manager/distribution_list_manager.hpp"
#include "support/text.hpp"

namespace ferroxctl::dbl {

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
